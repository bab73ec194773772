#pragma once
// The records that carry categories and keywords across the command bridge, and strict readers for
// the columns they are filled from. The readers never guess: a NULL or a value of another storage
// class in a column that must hold an integer or a text fails with a database error naming the
// column, so a damaged row fails its command instead of turning into a made-up value.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sqlite.hpp"
#include "commands/command_table.hpp"

namespace ostrel::commands {

struct CategoryRow {
  int64_t id = 0;
  std::string name;
  bool operator==(const CategoryRow&) const = default;
};

struct KeywordRow {
  int64_t id = 0;
  std::string keyword;
  bool check_in_title = false;
  bool check_in_url = false;
  bool check_in_executable_name = false;
  std::optional<bool> is_productive;  // none: neutral
  bool is_disabled = false;
  bool operator==(const KeywordRow&) const = default;
};

// JSON: {"id", "name"} and {"id", "keyword", "checkInTitle", "checkInUrl", "checkInExecutableName",
// "isProductive", "isDisabled"}, keys in field order.
void to_json(nlohmann::ordered_json& j, const CategoryRow& row);
void to_json(nlohmann::ordered_json& j, const KeywordRow& row);

// Reads the same keys back ("isProductive" may be missing or null, both neutral; every other key is
// required), or an array of the values in field order. Throws std::invalid_argument with a text
// that names the offending key.
void from_json(const nlohmann::json& j, CategoryRow& row);
void from_json(const nlohmann::json& j, KeywordRow& row);

// A list argument of the editing commands, decoded through `Args` so that a bad element is the
// bridge's invalid-arguments rejection naming the key and the command.
std::vector<CategoryRow> category_rows_arg(const Args& args, const std::string& key);
std::vector<KeywordRow> keyword_rows_arg(const Args& args, const std::string& key);

// Strict column readers. Failures are `sqlite::Error` with a text such as
// "Invalid column type Null at index: 1, name: keyword".
namespace column {
int64_t i64(const sqlite::Statement& st, int col);
std::optional<int64_t> optional_i64(const sqlite::Statement& st, int col);
std::string text(const sqlite::Statement& st, int col);
// The text without a copy, valid until the statement moves on.
std::string_view text_view(const sqlite::Statement& st, int col);
std::optional<std::string> optional_text(const sqlite::Statement& st, int col);
// SQLite keeps booleans as integers: 0 is false, every other integer true.
bool boolean(const sqlite::Statement& st, int col);
std::optional<bool> optional_boolean(const sqlite::Statement& st, int col);
}  // namespace column

// The two column orders of statements that produce a keyword; both give the same record.
enum class FlagOrder {
  UrlBeforeTitle,  // id, keyword, check_in_url, check_in_title, check_in_executable_name, is_productive, is_disabled
  TitleBeforeUrl,  // id, keyword, check_in_title, check_in_url, check_in_executable_name, is_productive, is_disabled
};

KeywordRow read_keyword_row(const sqlite::Statement& st, FlagOrder order);
// (id, name) in columns 0 and 1.
CategoryRow read_category_row(const sqlite::Statement& st);

}  // namespace ostrel::commands
