/*
 * Builds a full App in-process over the headless front-end so that bridge tests can invoke
 * commands and read back the Reply synchronously. The constructor registers an invoke handler with
 * the Builder before building. It then fills an ApplicationContext with an asset table, the main
 * window grant, a per-run data directory and a tray configuration. Finally it opens window "main"
 * on index.html. call() turns the runtime's asynchronous resolve callback into a blocking future.
 */
#pragma once
// An application built on the headless front-end with a synthetic asset table and a small
// command handler, for in-process tests of the bridge.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "shell/app.hpp"
#include "shell/headless/headless.hpp"
#include "shell/main_window_grant.hpp"

namespace shell_test {

using namespace ostrel::shell;
using json = nlohmann::json;

inline std::filesystem::path temp_dir(const std::string& tag) {
  // Adding the process id and a steady-clock tick count keeps directories apart when tests run in
  // parallel processes or one after another.
  auto dir = std::filesystem::temp_directory_path() /
             ("ostrel-shell-" + tag + "-" + std::to_string(::getpid()) + "-" +
              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(dir);
  return dir;
}

// A script as the build stores it, Brotli-compressed.
inline const std::string& stored_script() {
  // The static local runs the lambda once, and every TestApp shares the compressed bytes.
  static const std::string stored = [] {
    std::string in = "export {};";
    // BrotliEncoderCompress takes size as the buffer capacity and overwrites it with the encoded
    // length, so the extra 64 bytes are slack and the resize trims the string to the real output.
    size_t size = BrotliEncoderMaxCompressedSize(in.size()) + 64;
    std::string out(size, '\0');
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                          reinterpret_cast<const uint8_t*>(in.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    return out;
  }();
  return stored;
}

struct TestApp {
  std::filesystem::path dir = temp_dir("app");
  std::vector<ostrel::embedded::File> files = {
      {"index.html", "<!doctype html><html><body>entry</body></html>", false},
      {"settings.html", "<!doctype html><html><body>settings</body></html>", false},
      {"_app/immutable/entry/start.js", stored_script(), true},
  };
  // App owns the front-end; frontend is a borrowed pointer taken before the move and valid only
  // while app lives.
  std::unique_ptr<App> app;
  HeadlessFrontend* frontend = nullptr;
  // Names the invoke handler received, letting tests prove that a refused call never reached it.
  std::vector<std::string> own_calls;

  explicit TestApp(Builder builder = Builder()) {
    // Returning true means the handler answered; returning false makes the bridge reply "Command
    // <name> not found", as the bridge tests expect.
    builder.invoke_handler([this](const AppHandle& handle, const std::string& name, json args, Resolver resolve) {
      own_calls.push_back(name);
      if (name == "echo") {
        resolve(Reply::success(args));
        return true;
      }
      if (name == "record") {  // a result record whose keys are in field order, not sorted
        resolve(Reply::success(nlohmann::ordered_json{{"name", "x"}, {"id", 2}, {"categoryId", 1}}));
        return true;
      }
      if (name == "fail") {
        resolve(Reply::failure("it failed"));
        return true;
      }
      if (name == "later") {  // answers from another thread, after emitting an event
        // The detached thread copies handle and resolve, so it holds nothing of this TestApp, and
        // the event is emitted before the reply so a caller sees both once call() returns.
        std::thread([handle, resolve] {
          handle.emit("newWindowData", 0);
          resolve(Reply::success("done"));
        }).detach();
        return true;
      }
      return false;
    });
    ApplicationContext ctx;
    ctx.assets = AssetTable(files);
    ctx.permissions = main_window_permissions();
    ctx.data_dir = dir;
    ctx.config.identifier = "net.fernwhirl.Ostrel";
    ctx.config.app.tray_icon = TrayIconConfig{"main", "icons/logo.png", true, true, std::nullopt, std::nullopt};
    auto fe = std::make_unique<HeadlessFrontend>(HeadlessOptions{0, nullptr});
    frontend = fe.get();
    app = builder.build(std::move(ctx), std::move(fe));
    // The inner-size test depends on the 1150 by 886 size set here.
    app->handle().create_window(WindowOptions{"main", "index.html", "", 1150, 886, 0, 0, true});
  }
  ~TestApp() {
    // Resetting app in the body destroys it while own_calls and dir still exist, and the directory
    // is removed only after that.
    app.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  Reply call(const std::string& name, json args = json::object(), Caller caller = Caller{"main", true}) {
    std::promise<Reply> p;
    auto f = p.get_future();
    // std::function needs a copyable callable, but std::promise is move-only, so the promise moves
    // into a shared_ptr that the lambda copies.
    auto shared = std::make_shared<std::promise<Reply>>(std::move(p));
    app->runtime().invoke(caller, name, std::move(args), [shared](Reply r) { shared->set_value(std::move(r)); });
    // Five seconds bounds a reply that never comes; the test fails here with the command name.
    EXPECT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready) << name;
    return f.get();
  }
};

}  // namespace shell_test
