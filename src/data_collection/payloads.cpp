#include "data_collection/payloads.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>

#include "data_collection/sync_log.hpp"

namespace ostrel::data_collection {
namespace {

using json = nlohmann::json;

constexpr std::array<const char*, 7> kFields = {"productive_votes", "unproductive_votes", "neutral_votes",
                                                "check_in_title",   "check_in_url",       "check_in_executable_name",
                                                "categories"};

// Streams the catalogue through SAX events so that the rules a DOM would hide can be enforced:
// a field given twice inside an entry, integers outside the signed 64-bit range, exact types.
class CatalogueReader {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  Catalogue result;
  std::string error;

  bool null() { return scalar("null"); }
  bool boolean(bool v) { return scalar(v ? "boolean `true`" : "boolean `false`", Value{Value::Bool, 0, v}); }
  bool number_integer(number_integer_t v) {
    return scalar("integer `" + std::to_string(v) + "`", Value{Value::Int, v, false});
  }
  bool number_unsigned(number_unsigned_t v) {
    if (v > static_cast<uint64_t>(INT64_MAX))
      return scalar("integer `" + std::to_string(v) + "`", Value{Value::BigInt, 0, false});
    return scalar("integer `" + std::to_string(v) + "`", Value{Value::Int, static_cast<int64_t>(v), false});
  }
  bool number_float(number_float_t, const string_t& raw) { return scalar("floating point `" + log_prefix(raw) + "`"); }
  bool string(string_t& s) {
    if (state_ == State::Categories) {
      cur_.categories.push_back(s);
      return true;
    }
    return scalar("string \"" + log_prefix(s) + "\"");
  }
  bool binary(binary_t&) { return scalar("binary"); }

  bool start_object(std::size_t) {
    switch (state_) {
      case State::Start: state_ = State::Top; return true;
      case State::Top: begin_entry(State::EntryObject); return true;
      case State::EntryObject:
      case State::EntryArray:
        if (!value_allowed("map")) return false;
        start_skip();
        return true;
      case State::Skip: ++skip_depth_; return true;
      case State::Categories: return fail("invalid type: map, expected a string");
      case State::Done: return false;
    }
    return false;
  }
  bool key(string_t& k) {
    if (state_ == State::Top) {
      keyword_ = k;
      return true;
    }
    if (state_ == State::EntryObject) {
      field_ = -1;
      for (int i = 0; i < 7; ++i)
        if (k == kFields[i]) field_ = i;
      if (field_ >= 0 && seen_[field_]) return fail(std::string("duplicate field `") + kFields[field_] + "`");
      if (field_ >= 0) seen_[field_] = true;
      return true;
    }
    return true;  // inside a skipped value
  }
  bool end_object() {
    switch (state_) {
      case State::Top: state_ = State::Done; return true;
      case State::EntryObject:
        for (int i = 0; i < 7; ++i)
          if (!seen_[i]) return fail(std::string("missing field `") + kFields[i] + "`");
        finish_entry();
        return true;
      case State::Skip: end_skip(); return true;
      default: return fail("unexpected end of object");
    }
  }
  bool start_array(std::size_t) {
    switch (state_) {
      case State::Start: return fail("invalid type: sequence, expected a map");
      case State::Top: begin_entry(State::EntryArray); return true;
      case State::EntryObject:
      case State::EntryArray:
        if (current_field() == 6) {
          state_ = State::Categories;
          return true;
        }
        if (!value_allowed("sequence")) return false;
        start_skip();
        return true;
      case State::Skip: ++skip_depth_; return true;
      case State::Categories: return fail("invalid type: sequence, expected a string");
      default: return false;
    }
  }
  bool end_array() {
    switch (state_) {
      case State::Categories:
        state_ = entry_kind_;
        advance();
        return true;
      case State::EntryArray:
        if (index_ < 7)
          return fail("invalid length " + std::to_string(index_) + ", expected struct KeywordStats with 7 elements");
        finish_entry();
        return true;
      case State::Skip: end_skip(); return true;
      default: return fail("unexpected end of array");
    }
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    if (error.empty()) error = log_prefix(ex.what(), kLoggedErrorBytes) + " (byte " + std::to_string(position) + ")";
    return false;
  }

 private:
  enum class State { Start, Top, EntryObject, EntryArray, Categories, Skip, Done };
  struct Value {
    enum Kind { Int, BigInt, Bool } kind;
    int64_t i;
    bool b;
  };

  bool fail(std::string message) {
    if (error.empty()) {
      error = std::move(message);
      if (!keyword_.empty() && state_ != State::Start) error += " (keyword \"" + log_prefix(keyword_) + "\")";
    }
    return false;
  }
  void begin_entry(State kind) {
    state_ = entry_kind_ = kind;
    cur_ = KeywordStats{};
    seen_.fill(false);
    index_ = 0;
    field_ = -1;
  }
  void finish_entry() {
    result[keyword_] = std::move(cur_);  // a later duplicate keyword replaces the earlier one
    state_ = State::Top;
  }
  int current_field() const { return entry_kind_ == State::EntryArray ? static_cast<int>(index_) : field_; }
  void advance() {
    if (entry_kind_ == State::EntryArray) ++index_;
  }
  void start_skip() {
    skip_return_ = state_;
    state_ = State::Skip;
    skip_depth_ = 1;
  }
  void end_skip() {
    if (--skip_depth_ == 0) {
      state_ = skip_return_;
      advance();
    }
  }
  // A structured value where a field value stands: allowed only for unknown members.
  bool value_allowed(const std::string& what) {
    int f = current_field();
    if (state_ == State::EntryArray && f >= 7)
      return fail("trailing elements: expected struct KeywordStats with 7 elements");
    if (f < 0) return true;
    return fail("invalid type: " + what + ", expected " + expectation(f));
  }
  static std::string expectation(int f) {
    if (f <= 2) return "i64";
    if (f <= 5) return "a boolean";
    return "a sequence";
  }
  bool scalar(const std::string& what, std::optional<Value> v = std::nullopt) {
    switch (state_) {
      case State::Start: return fail("invalid type: " + what + ", expected a map");
      case State::Top: return fail("invalid type: " + what + ", expected struct KeywordStats");
      case State::Categories: return fail("invalid type: " + what + ", expected a string");
      case State::Skip: return true;
      case State::EntryObject:
      case State::EntryArray: {
        int f = current_field();
        if (state_ == State::EntryArray && f >= 7)
          return fail("trailing elements: expected struct KeywordStats with 7 elements");
        if (f < 0) return true;  // unknown member: skipped
        if (f <= 2) {
          if (!v || v->kind != Value::Int) return fail("invalid type: " + what + ", expected i64");
          (f == 0 ? cur_.productive_votes : f == 1 ? cur_.unproductive_votes : cur_.neutral_votes) = v->i;
        } else if (f <= 5) {
          if (!v || v->kind != Value::Bool) return fail("invalid type: " + what + ", expected a boolean");
          (f == 3 ? cur_.check_in_title : f == 4 ? cur_.check_in_url : cur_.check_in_executable_name) = v->b;
        } else {
          return fail("invalid type: " + what + ", expected a sequence");
        }
        advance();
        return true;
      }
      default: return fail("unexpected value");
    }
  }

  State state_ = State::Start;
  State entry_kind_ = State::EntryObject;
  State skip_return_ = State::EntryObject;
  int skip_depth_ = 0;
  std::string keyword_;
  KeywordStats cur_;
  std::array<bool, 7> seen_{};
  size_t index_ = 0;
  int field_ = -1;
};

std::string dump(const json& j) {
  // Titles come from other applications and may not be valid UTF-8: replace bad bytes rather
  // than failing the whole body.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

Catalogue decode_catalogue(std::string_view body) {
  CatalogueReader reader;
  bool ok = json::sax_parse(body.begin(), body.end(), &reader);
  if (!ok || !reader.error.empty()) throw DecodeError(reader.error.empty() ? "invalid catalogue" : reader.error);
  return std::move(reader.result);
}

// nlohmann::json keeps object keys in a std::map, so they are written in ascending byte order.
std::string encode_submission(const std::vector<SubmissionRow>& rows) {
  json arr = json::array();
  for (const auto& r : rows) {
    json o = json::object();
    o["categories"] = r.categories;
    o["name"] = r.keyword;
    o["is_productive"] = r.is_productive ? json(*r.is_productive) : json(nullptr);
    o["check_in_title"] = r.check_in_title;
    o["check_in_url"] = r.check_in_url;
    o["check_in_executable_name"] = r.check_in_executable_name;
    arr.push_back(std::move(o));
  }
  return dump(arr);
}

std::string encode_collection(const std::vector<CollectionRow>& rows) {
  json arr = json::array();
  for (const auto& r : rows) {
    json o = json::object();
    o["text"] = r.title;
    o["category"] = r.category ? json(*r.category) : json(nullptr);
    arr.push_back(std::move(o));
  }
  return dump(arr);
}

}  // namespace ostrel::data_collection
