// The "store" plugin: the web user interface's view of the settings stores. Every command works on
// the one in-memory map that the core shares (`AppHandle::store`), so the interface and the core
// never hold two copies of ".settings". Changes, from whoever makes them, are announced to the
// interface as "store://change".
#include <map>
#include <mutex>
#include <set>
#include <string_view>

#include "base/own_files.hpp"
#include "shell/plugins/command_plugin.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/settings_store.hpp"

namespace ostrel::shell::plugins {
namespace {

constexpr const char* kChangeEvent = "store://change";

// The interface's stores: the ".settings" file it shares with the core, and files of its own
// inside the "stores" folder, which holds nothing else. Every other name in the data directory is
// the program's (the database and its -wal/-shm/-journal files, "bridge-token", "instance.lock",
// import copies, the web view's folder), and a store saved there would overwrite it. A name that
// climbs out, an absolute one, or one that ends like a save's temporary file is refused as well.
constexpr std::string_view kSharedStore = own_files::kSettings;
constexpr std::string_view kStoresFolder = own_files::kStoresFolder;
constexpr std::string_view kSaveSuffix = own_files::kSaveSuffix;  // SettingsStore::save writes NAME.tmp first

std::string checked_store_path(const std::string& path) {
  std::filesystem::path p(path);
  bool bad = path.empty() || p.is_absolute() || path.find('\0') != std::string::npos;
  size_t parts = 0;
  for (const auto& part : p) {
    bad = bad || part == ".." || part == "." || part.empty() || part.string().ends_with(kSaveSuffix);
    ++parts;
  }
  bool placed = path == kSharedStore || (parts >= 2 && *p.begin() == kStoresFolder);
  if (bad || !placed)
    throw Error("invalid store path \"" + path + "\": a store is \"" + std::string(kSharedStore) +
                "\" or a file inside \"" + std::string(kStoresFolder) +
                "/\"; the data directory's other files are the program's own");
  return p.lexically_normal().string();
}

// The stores the interface has loaded, each with a resource id that stays the same for the
// process, and the change listener attached once per store.
class StoreRegistry {
 public:
  int64_t load(const AppHandle& app, const std::string& path) {
    auto store = app.store(path);
    std::lock_guard lock(mutex_);
    auto it = ids_.find(path);
    if (it != ids_.end()) return it->second;
    int64_t rid = next_id_++;
    ids_[path] = rid;
    paths_[rid] = path;
    std::weak_ptr<EventSink> events = app.context().events;
    store->on_change([events, path, rid](const std::string& key, const std::optional<json>& value) {
      // The change is made already; an announcement that cannot be queued loses only the notice.
      if (auto sink = events.lock()) {
        try {
          sink->emit(kChangeEvent, json{{"path", path},
                                        {"resourceId", rid},
                                        {"key", key},
                                        {"value", value.value_or(nullptr)},
                                        {"exists", value.has_value()}});
        } catch (const std::exception&) {
        }
      }
    });
    return rid;
  }

  // The store a call names: by its resource id, or by its path (loading it on first use).
  std::shared_ptr<SettingsStore> store(Invocation& call) {
    if (call.args.is_object() && call.args.contains("rid") && call.args["rid"].is_number_integer()) {
      int64_t rid = call.args["rid"].get<int64_t>();
      std::string path;
      {
        std::lock_guard lock(mutex_);
        auto it = paths_.find(rid);
        if (it == paths_.end()) throw Error("no store with resource id " + std::to_string(rid));
        path = it->second;
      }
      return call.app.store(path);
    }
    if (auto path = optional_text_arg(call.args, "path")) {
      auto checked = checked_store_path(*path);
      load(call.app, checked);
      return call.app.store(checked);
    }
    throw InvalidArgs(invalid_args_text({}, call.command, "a store `rid` or `path` is needed"));
  }

 private:
  std::mutex mutex_;
  int64_t next_id_ = 1;
  std::map<std::string, int64_t> ids_;
  std::map<int64_t, std::string> paths_;
};

std::string key_arg(const Invocation& call) { return text_arg(call, "key"); }

}  // namespace

std::unique_ptr<Plugin> make_store_plugin() {
  auto reg = std::make_shared<StoreRegistry>();
  auto p = std::make_unique<CommandPlugin>("store");
  p->command("load", [reg](Invocation& c) { return json(reg->load(c.app, checked_store_path(text_arg(c, "path")))); });
  p->command("get", [reg](Invocation& c) { return reg->store(c)->get(key_arg(c)).value_or(nullptr); });
  p->command("set", [reg](Invocation& c) {
    auto store = reg->store(c);
    auto key = key_arg(c);
    if (!c.args.contains("value")) args_of(c).reject("value", "a value is needed");
    store->set(key, c.args["value"]);
    return json(nullptr);
  });
  p->command("delete", [reg](Invocation& c) { return json(reg->store(c)->erase(key_arg(c))); });
  p->command("has", [reg](Invocation& c) { return json(reg->store(c)->has(key_arg(c))); });
  // A save syncs the file to disk: off the delivering thread, which may be the main one.
  p->task("save", [reg](Invocation& c) {
    reg->store(c)->save();
    return json(nullptr);
  });
  auto clear = [reg](Invocation& c) {
    reg->store(c)->clear();
    return json(nullptr);
  };
  p->command("clear", clear);
  p->command("reset", clear);  // no store has defaults: a reset empties it
  // keys, values and entries: the map's items, each made into one answer element.
  auto listing = [reg](std::function<json(const std::string&, const json&)> item) {
    return [reg, item](Invocation& c) {
      json all = reg->store(c)->entries();
      json r = json::array();
      for (auto& [k, v] : all.items()) r.push_back(item(k, v));
      return r;
    };
  };
  p->command("keys", listing([](const std::string& k, const json&) { return json(k); }));
  p->command("values", listing([](const std::string&, const json& v) { return v; }));
  p->command("entries", listing([](const std::string& k, const json& v) { return json::array({k, v}); }));
  p->command("length", [reg](Invocation& c) { return json(reg->store(c)->entries().size()); });
  // Files are read once, when first opened: a reload would undo changes the core made in memory.
  p->unsupported({"reload", "get_store"});
  return p;
}

}  // namespace ostrel::shell::plugins
