#pragma once
// The headless front-end: no window on screen; the interface is served to a browser by the
// loopback bridge. Window "main" keeps its state (visible, minimized, ...) for the queries the
// interface makes, and tray items are picked through the bridge.
#include <atomic>
#include <iostream>
#include <memory>

#include "shell/headless/bridge_server.hpp"
#include "shell/main_loop.hpp"
#include "shell/runtime.hpp"

namespace ostrel::shell {

struct HeadlessOptions {
  int port = 0;                         // 0: a free one
  std::ostream* announce = &std::cout;  // where the address line goes
};

class HeadlessFrontend : public Frontend {
 public:
  explicit HeadlessFrontend(HeadlessOptions options) : options_(std::move(options)) {}
  ~HeadlessFrontend() override;

  std::shared_ptr<Window> create_window(const WindowOptions& options) override;
  std::shared_ptr<Tray> create_tray(const TrayOptions& options, const std::optional<Icon>& icon) override;
  // Runs `started` (the start-up hook and the ready event), then starts the bridge and prints
  // "Ostrel is listening on ADDRESS".
  void run(std::function<void()> started) override;
  void post(std::function<void()> task) override { loop_.post(std::move(task)); }
  bool on_main_thread() const override { return loop_.on_owner_thread(); }
  void shutdown() noexcept override;

  // Takes the bridge's port, so a port in use fails before the loop runs; nothing is served and
  // no token written until `run` has run the start-up. Throws `Error`.
  BridgeServer& bind_server();
  // Starts the bridge without running the loop (tests). Throws `Error`.
  BridgeServer& start_server();
  BridgeServer* server() { return server_.get(); }
  // A new one-time sign-in address for a browser (see BridgeServer). Safe from any thread once
  // `bind_server` has run (before that it throws `Error`), so a second start can be answered
  // from a thread of its own.
  std::string fresh_sign_in_address();

 private:
  HeadlessOptions options_;
  MainLoop loop_;
  std::unique_ptr<BridgeServer> server_;
  std::atomic<BridgeServer*> bound_{nullptr};
};

}  // namespace ostrel::shell
