/*
 * Provides the shared fixture for the plugin tests. A PluginApp builds an application on the
 * headless front-end with all nine plugins, the main window's permissions and a fresh data
 * directory, and sends bridge calls through the runtime as a named caller. Replies come back
 * through a promise that call() waits on, and every event the runtime sends is copied into a
 * locked list for events_named(). Helpers make unique temporary directories, read and write whole
 * files, encode Base64, and fix one installed-executable path per process through an environment
 * variable that is set before any plugin is built.
 */
#pragma once
// An application on the headless front-end with the shell's nine plugins registered as the entry
// registers them, called through the bridge as the main window's own pages call it.
#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "commands/utils/utils.hpp"
#include "shell/app.hpp"
#include "shell/headless/headless.hpp"
#include "shell/main_window_grant.hpp"
#include "shell/plugins/plugins.hpp"
#include "support/scoped_env.hpp"

namespace plugins_test {

using namespace ostrel::shell;
using json = nlohmann::json;
namespace fs = std::filesystem;

// The pid and the steady clock count make each call's directory distinct, even for two calls with
// the same tag in one process.
inline fs::path temp_dir(const std::string& tag) {
  auto dir = fs::temp_directory_path() / ("ostrel-plugins-" + tag + "-" + std::to_string(::getpid()) + "-" +
                                          std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(dir);
  return dir;
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Example: 3 input bytes give an encoded length of 5 with the NUL, trimmed to the 4 Base64
// characters.
inline std::string base64(const std::string& s) {
  std::string out(sodium_base64_encoded_len(s.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(s.data()), s.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// The installed executable that the process and updater plugins see: one fixed path per test
// process, since the plugins save it once.
inline fs::path installed_exe() {
  // A function-local static, so the directory is made and the variable set on the first call only,
  // and removed when the process exits. It names the file without creating it; tests that need the
  // file write it themselves.
  static const struct Installed {
    fs::path dir = temp_dir("bin");
    fs::path exe = dir / "ostrel";
    // The last argument 1 overwrites any value already set.
    Installed() { ::setenv("OSTREL_EXECUTABLE", exe.c_str(), 1); }
    ~Installed() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } installed;
  return installed.exe;
}

struct PluginApp {
  fs::path dir = temp_dir("data");
  std::vector<ostrel::embedded::File> files = {{"index.html", "<!doctype html><html><body>entry</body></html>", false}};
  std::unique_ptr<App> app;
  HeadlessFrontend* frontend = nullptr;
  std::mutex events_mutex;
  std::vector<Event> events;

  // `outside`: the settings that point outside, as main would read them at start-up.
  explicit PluginApp(json updater_section = json::object(), ostrel::OutsideSettings outside = {}) {
    // Called first so the executable variable is in place before any plugin is made.
    installed_exe();
    namespace p = ostrel::shell::plugins;
    Builder builder;
    builder.plugin(p::make_notification_plugin())
        .plugin(p::make_dialog_plugin())
        .plugin(p::make_process_plugin())
        .plugin(p::make_updater_plugin())
        .plugin(p::make_os_plugin())
        .plugin(p::make_http_plugin())
        .plugin(p::make_shell_plugin(&ostrel::commands::utils::web_url_problem))
        .plugin(p::make_store_plugin())
        .plugin(p::make_autostart_plugin());
    // The identifier set below names the autostart entry file the autostart tests look for.
    ApplicationContext ctx;
    ctx.assets = AssetTable(files);
    ctx.permissions = main_window_permissions();
    ctx.data_dir = dir;
    ctx.outside = std::move(outside);
    ctx.config.identifier = "net.fernwhirl.Ostrel";
    // The updater section is stored whole under plugins, an empty object by default.
    ctx.config.plugins["updater"] = std::move(updater_section);
    auto fe = std::make_unique<HeadlessFrontend>(HeadlessOptions{0, nullptr});
    frontend = fe.get();
    // The builder takes ownership of the front-end; `frontend` stays a plain pointer into it,
    // valid while `app` lives.
    app = builder.build(std::move(ctx), std::move(fe));
    // The queue lambda keeps `this`. The std::mutex member makes PluginApp neither copyable nor
    // movable, so that pointer stays valid.
    app->runtime().events().add_queue([this](const Event& e) {
      std::lock_guard lock(events_mutex);
      events.push_back(e);
    });
  }
  explicit PluginApp(ostrel::OutsideSettings outside) : PluginApp(json::object(), std::move(outside)) {}
  ~PluginApp() {
    // Reset first because members are destroyed in reverse order. Without it the runtime, whose
    // queue writes to `events`, would outlive `events` and `events_mutex`.
    app.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  AppHandle handle() const { return app->handle(); }

  Reply call(const std::string& name, json args = json::object(), Caller caller = Caller{"main", true}) {
    // The promise is shared with the reply callback, so a reply arriving after this call stopped
    // waiting still finds it alive.
    auto shared = std::make_shared<std::promise<Reply>>();
    auto f = shared->get_future();
    app->runtime().invoke(caller, name, std::move(args), [shared](Reply r) { shared->set_value(std::move(r)); });
    EXPECT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready) << name;
    return f.get();
  }
  // The answer of a call that must succeed.
  json ok(const std::string& name, json args = json::object()) {
    Reply r = call(name, std::move(args));
    EXPECT_TRUE(r.ok) << name << ": " << r.value.dump();
    return r.value;
  }
  // The error text of a call that must fail.
  std::string error(const std::string& name, json args = json::object()) {
    Reply r = call(name, std::move(args));
    EXPECT_FALSE(r.ok) << name << " answered " << r.value.dump();
    // Non-string error values come back as their JSON text, so a find() on the result still works.
    return r.value.is_string() ? r.value.get<std::string>() : r.value.dump();
  }
  // Copies under the same lock the queue takes, so the list is never read while it is being
  // appended to.
  std::vector<Event> events_named(const std::string& name) {
    std::lock_guard lock(events_mutex);
    std::vector<Event> r;
    for (auto& e : events)
      if (e.name == name) r.push_back(e);
    return r;
  }
};

// Sets an environment variable for one scope.
using ostrel::testing::ScopedEnv;

}  // namespace plugins_test
