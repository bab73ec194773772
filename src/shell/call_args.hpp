#pragma once
// The one decoder of a call's JSON argument object, used by the application's own commands, the
// shell's plugins and its built-in modules. Every rejection reads
// "invalid args `KEY` for command `CMD`: REASON" and is thrown as `InvalidArgs`.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ostrel::shell {

// The rejection of a missing or ill-typed argument; names the key and the command.
class InvalidArgs : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "invalid args `KEY` for command `CMD`: REASON"; without a key, "invalid args for command `CMD`: REASON".
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);

// Typed access to a call's argument object (anything but an object reads as an empty one).
// Integers only in the signed 64-bit range, booleans only as JSON booleans.
class Args {
 public:
  Args(std::string command, const nlohmann::json& object);

  int64_t i64(const std::string& key) const;
  bool boolean(const std::string& key) const;
  std::string text(const std::string& key) const;
  std::optional<std::string> optional_text(const std::string& key) const;  // absent or null: none
  std::optional<int64_t> optional_i64(const std::string& key) const;       // absent or null: none
  std::optional<bool> nullable_bool(const std::string& key) const;         // present; null: none
  std::optional<bool> optional_bool(const std::string& key) const;         // absent or null: none
  const nlohmann::json& value(const std::string& key) const;               // present, any type
  const nlohmann::json* find(const std::string& key) const;                // absent: nullptr

  // The shell's short forms: absent or of another type is "expected a string" / "expected an integer".
  std::string string(const std::string& key) const;
  int64_t integer(const std::string& key) const;
  // A string when present as one; anything else is none, never a rejection.
  std::optional<std::string> string_if_any(const std::string& key) const;

  const std::string& command() const { return command_; }

  [[noreturn]] void reject(const std::string& key, const std::string& reason) const;

 private:
  std::string command_;
  nlohmann::json object_;
};

}  // namespace ostrel::shell
