/*
 * Decodes a command's JSON arguments by key into typed values, turning a missing key or a wrong
 * type into an `InvalidArgs` that names the key and the command. Each required accessor goes
 * through `value`, so the lookup and the missing-key error live in one place.
 */
#include "commands/command_table.hpp"

namespace ostrel::commands {

// A payload that is not an object (an array, a string, null) is replaced by an empty object, so
// every later lookup ends in the missing-key error rather than a type error.
Args::Args(std::string command, const nlohmann::json& object) : command_(std::move(command)), object_(object) {
  if (!object_.is_object()) object_ = nlohmann::json::object();
}

void Args::reject(const std::string& key, const std::string& reason) const {
  throw InvalidArgs("invalid args `" + key + "` for command `" + command_ + "`: " + reason);
}

const nlohmann::json& Args::value(const std::string& key) const {
  auto it = object_.find(key);
  if (it == object_.end()) reject(key, "command " + command_ + " missing required key " + key);
  return *it;
}

int64_t Args::i64(const std::string& key) const {
  const auto& v = value(key);
  // Only integer JSON numbers pass, so 3.0 is refused as a type. An unsigned value above
  // INT64_MAX, e.g. 9223372036854775808, would wrap in get<int64_t>, so it is refused first.
  if (v.is_number_integer()) {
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
  // An absent key and null both mean none; any other value must be of the right type, which the
  // required accessor checks.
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
  // Unlike optional_bool, the key must be present; only an explicit null means none.
  const auto& v = value(key);
  if (v.is_null()) return std::nullopt;
  return boolean(key);
}

void add_command(CommandTable& table, std::string name, Handler handler, Workload workload) {
  auto [it, inserted] = table.try_emplace(std::move(name), Command{std::move(handler), workload});
  if (!inserted) throw std::logic_error("command registered twice: " + it->first);
}

}  // namespace ostrel::commands
