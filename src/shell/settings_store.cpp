#include "shell/settings_store.hpp"

#include "base/bounded_json.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ostrel::shell {
namespace {

// Makes each missing folder of `dir`, from the root down, private to the user (0700 before the
// umask); folders that exist are left as they are.
void create_private_directories(const std::filesystem::path& dir) {
  std::filesystem::path current;
  for (const auto& part : dir) {
    current /= part;
    if (part.empty() || part == "/") continue;
    if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST)
      throw std::system_error(errno, std::generic_category(), "cannot create " + current.string());
  }
}

}  // namespace

SettingsStore::SettingsStore(std::filesystem::path file) : file_(std::move(file)) {
  // A missing, unreadable or malformed file leaves the map empty, without an error.
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;
  std::ostringstream ss;
  ss << in.rdbuf();
  try {
    auto parsed = parse_bounded_json(ss.str());
    if (parsed.is_object()) map_ = std::move(parsed);
  } catch (const JsonInputError&) {
  }
}

std::optional<nlohmann::json> SettingsStore::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = map_.find(key);
  if (it == map_.end()) return std::nullopt;
  return *it;
}

bool SettingsStore::has(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return map_.contains(key);
}

void SettingsStore::set(const std::string& key, nlohmann::json value) {
  {
    std::lock_guard lock(mutex_);
    map_[key] = value;
  }
  notify(key, value);
}

bool SettingsStore::erase(const std::string& key) {
  bool removed;
  {
    std::lock_guard lock(mutex_);
    removed = map_.erase(key) > 0;
  }
  if (removed) notify(key, std::nullopt);
  return removed;
}

nlohmann::json SettingsStore::entries() const {
  std::lock_guard lock(mutex_);
  return map_;
}

void SettingsStore::clear() {
  std::vector<std::string> keys;
  {
    std::lock_guard lock(mutex_);
    for (auto& [k, v] : map_.items()) keys.push_back(k);
    map_ = nlohmann::json::object();
  }
  for (auto& k : keys) notify(k, std::nullopt);
}

void SettingsStore::save() const {
  std::lock_guard save_lock(save_mutex_);
  std::string text;
  {
    std::lock_guard lock(mutex_);
    text = map_.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  if (file_.has_parent_path()) create_private_directories(file_.parent_path());

  // Write a temporary file beside the store, sync it and rename it over the old one, so a crash
  // mid-save leaves either the old or the new content, never half of one.
  auto tmp = file_;
  tmp += ".tmp";
  auto fail = [&](int err, const std::string& what) {
    ::unlink(tmp.c_str());
    throw std::system_error(err, std::generic_category(), what + " " + tmp.string());
  };
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot write " + tmp.string());
  // A temporary file left by an earlier save keeps its mode through O_CREAT: make it private.
  if (::fchmod(fd, 0600) != 0) {
    int err = errno;
    ::close(fd);
    fail(err, "cannot write");
  }
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      fail(err, "cannot write");
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    fail(err, "cannot sync");
  }
  if (::close(fd) != 0) fail(errno, "cannot write");
  if (::rename(tmp.c_str(), file_.c_str()) != 0) fail(errno, "cannot replace " + file_.string() + " with");
}

void SettingsStore::on_change(Listener listener) {
  std::lock_guard lock(mutex_);
  listeners_.push_back(std::move(listener));
}

void SettingsStore::notify(const std::string& key, const std::optional<nlohmann::json>& value) {
  std::vector<Listener> ls;
  {
    std::lock_guard lock(mutex_);
    ls = listeners_;
  }
  for (auto& l : ls) l(key, value);
}

std::shared_ptr<SettingsStore> StoreCollection::open(const std::string& name) {
  std::lock_guard lock(mutex_);
  auto path = base_dir_ / name;
  auto it = stores_.find(path);
  if (it != stores_.end()) return it->second;
  auto store = std::make_shared<SettingsStore>(path);
  stores_.emplace(path, store);
  return store;
}

}  // namespace ostrel::shell
