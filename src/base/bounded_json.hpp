#pragma once
// JSON from outside the process (bridge bodies, the settings file, update manifests), parsed with
// a bound on its nesting: the values it gives are copied, compared and written by recursive code,
// which a deep enough document would take past the end of the stack.
#include <nlohmann/json_fwd.hpp>

#include <stdexcept>
#include <string_view>

namespace ostrel {

// Deeper than any document Ostrel reads or writes, far below what the stack holds.
constexpr int kMaxJsonDepth = 64;

// A document that is not JSON, nests too deep, or holds what JSON values cannot (a number out
// of range). The text says what and where, in words, without the document's bytes.
class JsonInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws `JsonInputError`.
nlohmann::json parse_bounded_json(std::string_view text, int max_depth = kMaxJsonDepth);

// For a message whose envelope must still be read to answer it: values nested deeper than
// `max_depth` are left out and `pruned` is set (the caller refuses the message rather than act on
// what is left). Malformed text gives a discarded value.
nlohmann::json parse_json_pruned(std::string_view text, int max_depth, bool& pruned);

}  // namespace ostrel
