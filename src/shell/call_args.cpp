/*
 * Decodes a call's argument object key by key, throwing InvalidArgs with a message built by
 * invalid_args_text. The optional readers answer none for an absent or null key and otherwise
 * defer to the strict readers, so a present value of the wrong type still rejects.
 */
#include "shell/call_args.hpp"

namespace ostrel::shell {

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  std::string text = "invalid args ";
  // The key and its trailing space appear only for a non-empty key: ("", "open", "bad") gives
  // "invalid args for command `open`: bad".
  if (!key.empty()) text.append("`").append(key).append("` ");
  text.append("for command `").append(command).append("`: ").append(reason);
  return text;
}

Args::Args(std::string command, const nlohmann::json& object) : command_(std::move(command)), object_(object) {
  // Anything but an object is replaced by an empty one, so every key then reads as absent.
  if (!object_.is_object()) object_ = nlohmann::json::object();
}

void Args::reject(const std::string& key, const std::string& reason) const {
  throw InvalidArgs(invalid_args_text(key, command_, reason));
}

const nlohmann::json& Args::value(const std::string& key) const {
  auto it = object_.find(key);
  if (it == object_.end()) reject(key, "command " + command_ + " missing required key " + key);
  return *it;
}

int64_t Args::i64(const std::string& key) const {
  const auto& v = value(key);
  if (v.is_number_integer()) {
    // Unsigned integers above INT64_MAX, such as 9223372036854775808, reject here instead of
    // wrapping in the signed read; a float such as 1.0 is not an integer and falls to the type
    // rejection.
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
      reject(key, "invalid value: integer `" + v.dump() + "`, expected i64");
    return v.get<int64_t>();
  }
  reject(key, "invalid type: " + std::string(v.type_name()) + ", expected i64");
}

bool Args::boolean(const std::string& key) const {
  const auto& v = value(key);
  if (!v.is_boolean()) reject(key, "invalid type: " + std::string(v.type_name()) + ", expected a boolean");
  return v.get<bool>();
}

std::string Args::text(const std::string& key) const {
  const auto& v = value(key);
  if (!v.is_string()) reject(key, "invalid type: " + std::string(v.type_name()) + ", expected a string");
  return v.get<std::string>();
}

std::optional<std::string> Args::optional_text(const std::string& key) const {
  auto it = object_.find(key);
  if (it == object_.end() || it->is_null()) return std::nullopt;
  return text(key);
}

std::optional<int64_t> Args::optional_i64(const std::string& key) const {
  auto it = object_.find(key);
  if (it == object_.end() || it->is_null()) return std::nullopt;
  return i64(key);
}

std::optional<bool> Args::optional_bool(const std::string& key) const {
  auto it = object_.find(key);
  if (it == object_.end() || it->is_null()) return std::nullopt;
  return boolean(key);
}

std::optional<bool> Args::nullable_bool(const std::string& key) const {
  const auto& v = value(key);
  // Unlike optional_bool, an absent key rejects as missing; only an explicit null gives none.
  if (v.is_null()) return std::nullopt;
  return boolean(key);
}

const nlohmann::json* Args::find(const std::string& key) const {
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

std::string Args::string(const std::string& key) const {
  const auto* v = find(key);
  // Absent and wrong-typed values share one reason here, whereas text names the type it found.
  if (!v || !v->is_string()) reject(key, "expected a string");
  return v->get<std::string>();
}

int64_t Args::integer(const std::string& key) const {
  const auto* v = find(key);
  if (!v || !v->is_number_integer()) reject(key, "expected an integer");
  return v->get<int64_t>();
}

std::optional<std::string> Args::string_if_any(const std::string& key) const {
  const auto* v = find(key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

}  // namespace ostrel::shell
