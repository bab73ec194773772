#pragma once
// The key-value settings store: one in-memory JSON map per store file, shared by everyone in the
// process that opens that file (the core and the web user interface's store commands). The first
// open loads the file (missing or malformed: empty map); later opens never read it again.
// `save` writes the whole map compactly through a temporary file and a rename.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::shell {

class SettingsStore {
 public:
  using Listener = std::function<void(const std::string& key, const std::optional<nlohmann::json>& value)>;

  explicit SettingsStore(std::filesystem::path file);

  const std::filesystem::path& path() const { return file_; }
  std::optional<nlohmann::json> get(const std::string& key) const;
  void set(const std::string& key, nlohmann::json value);
  bool erase(const std::string& key);
  bool has(const std::string& key) const;
  nlohmann::json entries() const;  // the whole map as an object
  void clear();
  // Writes the map to the file (creating missing directories), private to the user, through a
  // synced temporary file and a rename. Throws std::system_error; the old file is then untouched.
  void save() const;
  // Called after every change, outside the store's lock.
  void on_change(Listener listener);

 private:
  void notify(const std::string& key, const std::optional<nlohmann::json>& value);
  std::filesystem::path file_;
  mutable std::mutex mutex_;
  mutable std::mutex save_mutex_;  // one save at a time: saves share the temporary file
  nlohmann::json map_ = nlohmann::json::object();
  std::vector<Listener> listeners_;
};

// All store files of the process, by path. `open` returns the shared map of a file.
class StoreCollection {
 public:
  explicit StoreCollection(std::filesystem::path base_dir) : base_dir_(std::move(base_dir)) {}
  // `name` is relative to the application data directory (".settings").
  std::shared_ptr<SettingsStore> open(const std::string& name);
  const std::filesystem::path& base_dir() const { return base_dir_; }

 private:
  std::filesystem::path base_dir_;
  std::mutex mutex_;
  std::map<std::filesystem::path, std::shared_ptr<SettingsStore>> stores_;
};

}  // namespace ostrel::shell
