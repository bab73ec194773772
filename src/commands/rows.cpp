/*
 * Converts category and keyword rows between SQLite result columns, JSON command arguments and
 * JSON results. Column readers are strict about the storage class and throw a SQLite mismatch
 * error that names the column. JSON decoding accepts a row either as an object with named members
 * or as an array holding the values in the order `to_json` writes them. It reports the first bad
 * element through the command's `Args`. The serialised keys are the keys decoding reads, so a row
 * written by `to_json` decodes back to the same row.
 */
#include "commands/rows.hpp"

#include <stdexcept>

namespace ostrel::commands {
namespace {

using nlohmann::json;

// Names the storage class for the error text; any code other than the four listed, SQLITE_NULL
// included, reads as Null.
const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

// For example, a NULL in column 1 named keyword gives "Invalid column type Null at index: 1, name:
// keyword".
[[noreturn]] void invalid_column_type(const sqlite::Statement& st, int col) {
  throw sqlite::Error(SQLITE_MISMATCH, std::string("Invalid column type ") + storage_class_name(st.column_type(col)) +
                                           " at index: " + std::to_string(col) + ", name: " + st.column_name(col));
}

// --- JSON decoding -----------------------------------------------------------------------------

[[noreturn]] void bad_field(const std::string& key, const std::string& reason) {
  // std::invalid_argument is what rows_arg catches in order to add the element index and the
  // argument key.
  throw std::invalid_argument("field `" + key + "`: " + reason);
}

// The member `key` of an object, or element `index` of an array form.
const json* field(const json& j, const char* key, size_t index) {
  // The array form is read by position and ignores `key`.
  if (j.is_array()) return index < j.size() ? &j[index] : nullptr;
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

const json& required(const json& j, const char* key, size_t index) {
  const json* v = field(j, key, index);
  if (!v) bad_field(key, "missing field `" + std::string(key) + "`");
  return *v;
}

int64_t read_i64(const json& j, const char* key, size_t index) {
  const json& v = required(j, key, index);
  // The type is checked before the range. A float fails as a type, and an unsigned value above
  // INT64_MAX, e.g. 18446744073709551615, fails as a value instead of wrapping.
  if (!v.is_number_integer()) bad_field(key, "invalid type: " + std::string(v.type_name()) + ", expected i64");
  if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
    bad_field(key, "invalid value: integer `" + v.dump() + "`, expected i64");
  return v.get<int64_t>();
}

std::string read_text(const json& j, const char* key, size_t index) {
  const json& v = required(j, key, index);
  if (!v.is_string()) bad_field(key, "invalid type: " + std::string(v.type_name()) + ", expected a string");
  return v.get<std::string>();
}

bool read_bool(const json& j, const char* key, size_t index) {
  const json& v = required(j, key, index);
  if (!v.is_boolean()) bad_field(key, "invalid type: " + std::string(v.type_name()) + ", expected a boolean");
  return v.get<bool>();
}

std::optional<bool> read_tri_state(const json& j, const char* key, size_t index) {
  const json* v = field(j, key, index);
  // A missing member and null both give none, so isProductive may be left out of the object form.
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_boolean()) bad_field(key, "invalid type: " + std::string(v->type_name()) + ", expected a boolean or null");
  return v->get<bool>();
}

// An object passes with whatever members it has, and missing ones fail later in the readers. An
// array must have exactly `values` elements: 6 elements for a KeywordRow gives "invalid length 6,
// expected struct KeywordRow with 7 elements".
void check_shape(const json& j, size_t values, const char* record) {
  if (j.is_object()) return;
  if (j.is_array()) {
    if (j.size() != values)
      throw std::invalid_argument("invalid length " + std::to_string(j.size()) + ", expected struct " + record +
                                  " with " + std::to_string(values) + " elements");
    return;
  }
  throw std::invalid_argument("invalid type: " + std::string(j.type_name()) + ", expected struct " + record);
}

template <class Row>
std::vector<Row> rows_arg(const Args& args, const std::string& key) {
  const json& v = args.value(key);
  if (!v.is_array()) args.reject(key, "invalid type: " + std::string(v.type_name()) + ", expected a sequence");
  std::vector<Row> rows;
  rows.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    try {
      rows.push_back(v[i].template get<Row>());
    } catch (const std::invalid_argument& e) {
      // Only the first bad element is reported, e.g. "element 2: field `id`: ...", because reject
      // throws and decoding stops there.
      args.reject(key, "element " + std::to_string(i) + ": " + e.what());
    }
  }
  return rows;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const CategoryRow& row) {
  j = nlohmann::ordered_json::object();
  j["id"] = row.id;
  j["name"] = row.name;
}

void to_json(nlohmann::ordered_json& j, const KeywordRow& row) {
  j = nlohmann::ordered_json::object();
  j["id"] = row.id;
  j["keyword"] = row.keyword;
  j["checkInTitle"] = row.check_in_title;
  j["checkInUrl"] = row.check_in_url;
  j["checkInExecutableName"] = row.check_in_executable_name;
  // None is written as JSON null, which read_tri_state reads back as none.
  j["isProductive"] = row.is_productive ? nlohmann::ordered_json(*row.is_productive) : nlohmann::ordered_json(nullptr);
  j["isDisabled"] = row.is_disabled;
}

void from_json(const json& j, CategoryRow& row) {
  check_shape(j, 2, "CategoryRow");
  row.id = read_i64(j, "id", 0);
  row.name = read_text(j, "name", 1);
}

void from_json(const json& j, KeywordRow& row) {
  check_shape(j, 7, "KeywordRow");
  row.id = read_i64(j, "id", 0);
  row.keyword = read_text(j, "keyword", 1);
  row.check_in_title = read_bool(j, "checkInTitle", 2);
  row.check_in_url = read_bool(j, "checkInUrl", 3);
  row.check_in_executable_name = read_bool(j, "checkInExecutableName", 4);
  row.is_productive = read_tri_state(j, "isProductive", 5);
  row.is_disabled = read_bool(j, "isDisabled", 6);
}

std::vector<CategoryRow> category_rows_arg(const Args& args, const std::string& key) {
  return rows_arg<CategoryRow>(args, key);
}

std::vector<KeywordRow> keyword_rows_arg(const Args& args, const std::string& key) {
  return rows_arg<KeywordRow>(args, key);
}

namespace column {

int64_t i64(const sqlite::Statement& st, int col) {
  // The storage class is strict: an integer stored as text or as a real, e.g. '5' or 5.0, throws
  // instead of being converted.
  if (st.column_type(col) != SQLITE_INTEGER) invalid_column_type(st, col);
  return st.column_int64(col);
}

std::optional<int64_t> optional_i64(const sqlite::Statement& st, int col) {
  // NULL is checked first, so only a non-null value of the wrong class throws.
  if (st.column_is_null(col)) return std::nullopt;
  return i64(st, col);
}

std::string text(const sqlite::Statement& st, int col) { return std::string(text_view(st, col)); }

std::string_view text_view(const sqlite::Statement& st, int col) {
  if (st.column_type(col) != SQLITE_TEXT) invalid_column_type(st, col);
  return st.column_text_view(col);
}

std::optional<std::string> optional_text(const sqlite::Statement& st, int col) {
  if (st.column_is_null(col)) return std::nullopt;
  return text(st, col);
}

// Any nonzero integer is true; a value that is not an integer throws through i64.
bool boolean(const sqlite::Statement& st, int col) { return i64(st, col) != 0; }

std::optional<bool> optional_boolean(const sqlite::Statement& st, int col) {
  if (st.column_is_null(col)) return std::nullopt;
  return boolean(st, col);
}

}  // namespace column

KeywordRow read_keyword_row(const sqlite::Statement& st, FlagOrder order) {
  // Queries may select the title and URL flags in either order. UrlBeforeTitle reads the URL flag
  // from column 2 and the title flag from 3; otherwise the title flag comes from 2 and the URL
  // flag from 3. The other five columns are fixed.
  const int url_col = order == FlagOrder::UrlBeforeTitle ? 2 : 3;
  const int title_col = order == FlagOrder::UrlBeforeTitle ? 3 : 2;
  KeywordRow row;
  row.id = column::i64(st, 0);
  row.keyword = column::text(st, 1);
  row.check_in_url = column::boolean(st, url_col);
  row.check_in_title = column::boolean(st, title_col);
  row.check_in_executable_name = column::boolean(st, 4);
  row.is_productive = column::optional_boolean(st, 5);
  row.is_disabled = column::boolean(st, 6);
  return row;
}

CategoryRow read_category_row(const sqlite::Statement& st) {
  return CategoryRow{column::i64(st, 0), column::text(st, 1)};
}

}  // namespace ostrel::commands
