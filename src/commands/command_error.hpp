#pragma once
// The one error type of every command: a message made from the source error's own text.
// On the bridge it is serialised as a bare JSON string.
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <system_error>

#include "base/sqlite.hpp"

namespace ostrel::commands {

class CommandError : public std::runtime_error {
 public:
  explicit CommandError(const std::string& message) : std::runtime_error(message) {}

  // Database error: SQLite's text, unchanged.
  static CommandError from_database(const sqlite::Error& e) { return CommandError(e.what()); }
  // General error (matcher rebuild, re-matching): the outermost error's text only.
  static CommandError from_general(const std::exception& e) { return CommandError(e.what()); }
  // I/O error: the operating system's description.
  static CommandError from_io(const std::error_code& ec) { return CommandError(ec.message()); }
  // JSON error: the description, with " at line L column C" when it has a position.
  static CommandError from_json(const std::string& description, int line = 0, int column = 0) {
    if (line > 0)
      return CommandError(description + " at line " + std::to_string(line) + " column " + std::to_string(column));
    return CommandError(description);
  }

  // JSON error of the JSON library: its description, which carries the position when it has one.
  static CommandError from_json(const nlohmann::json::exception& e) { return CommandError(e.what()); }

  std::string message() const { return what(); }
  nlohmann::json to_json() const { return nlohmann::json(message()); }
};

}  // namespace ostrel::commands
