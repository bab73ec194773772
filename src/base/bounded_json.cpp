/*
 * Parses outside JSON into nlohmann::json with a cap on how deep containers may nest, enforced by
 * a parser callback that watches each opening bracket. parse_bounded_json stops at the first
 * container past the cap and turns that, and every library error, into a JsonInputError worded
 * without the document's bytes. parse_json_pruned never throws: it drops too-deep containers and
 * reports them through its flag.
 */
#include "base/bounded_json.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace ostrel {
namespace {

// A private tag thrown from inside the callback, so that the catch below can tell a depth overrun
// apart from the library's own exceptions.
struct TooDeep {};

std::string at_byte(size_t byte) { return " at byte " + std::to_string(byte); }

}  // namespace

nlohmann::json parse_bounded_json(std::string_view text, int max_depth) {
  using json = nlohmann::json;
  // The callback sees each opening bracket with the number of containers around it.
  auto bound = [max_depth](int depth, json::parse_event_t event, json&) {
    // The outermost container arrives with depth 0, so with max_depth 64, depths 0 to 63 pass and
    // the 65th nested opening bracket throws.
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= max_depth) {
      throw TooDeep{};
    }
    return true;
  };
  try {
    return json::parse(text, bound);
  } catch (const TooDeep&) {
    throw JsonInputError("nested deeper than " + std::to_string(max_depth) + " levels");
  } catch (const json::parse_error& e) {
    // The library's own text quotes the offending bytes, which need not be UTF-8.
    std::string what = e.what();
    // Only the library's message text tells these cases apart, so it is searched for words and
    // then replaced.
    if (what.find("UTF-8") != std::string::npos || what.find("surrogate") != std::string::npos) {
      throw JsonInputError("a string is not valid UTF-8" + at_byte(e.byte));
    }
    if (what.find("end of input") != std::string::npos) throw JsonInputError("the text ends too early");
    throw JsonInputError("not valid JSON" + at_byte(e.byte));
  } catch (const json::out_of_range&) {
    throw JsonInputError("a number is out of range");
  } catch (const json::exception&) {
    throw JsonInputError("not valid JSON");
  }
}

nlohmann::json parse_json_pruned(std::string_view text, int max_depth, bool& pruned) {
  using json = nlohmann::json;
  pruned = false;
  auto prune = [max_depth, &pruned](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= max_depth) {
      pruned = true;
      // Returning false at a start event makes the library drop that whole container, its contents
      // included, while the parse goes on.
      return false;
    }
    return true;
  };
  // Without exceptions, malformed text yields a discarded value; `pruned` may already be set by
  // then.
  return json::parse(text, prune, /*allow_exceptions=*/false);
}

}  // namespace ostrel
