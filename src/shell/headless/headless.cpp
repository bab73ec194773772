/*
 * Gives the runtime a window and a tray with no screen. The window keeps a `WindowState` behind a
 * mutex, which show, hide, focus, minimize and maximize edit. The tray ignores its menu.
 * `HeadlessFrontend` creates one `BridgeServer` on first use and binds it early. It starts serving
 * on the main loop after the start-up task, and `shutdown` removes the token file.
 */
#include "shell/headless/headless.hpp"

#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "base/own_files.hpp"

namespace ostrel::shell {
namespace {

class HeadlessWindow : public Window {
 public:
  explicit HeadlessWindow(const WindowOptions& o) : Window(o.label) {
    state_.title = o.title.empty() ? "Ostrel" : o.title;
    state_.visible = o.visible;
    state_.focused = o.visible;
    // Never below the minimum: width 300 with min_width 400 gives 400, both inner and outer, as
    // there is no frame.
    state_.inner_width = state_.outer_width = std::max(o.width, o.min_width);
    state_.inner_height = state_.outer_height = std::max(o.height, o.min_height);
  }

 protected:
  void do_show() override {
    change([](WindowState& s) { s.visible = true; });
  }
  void do_hide() override {
    // Hiding also drops focus; focusing, below, clears minimized; minimizing drops focus.
    change([](WindowState& s) { s.visible = false, s.focused = false; });
  }
  void do_set_focus() override {
    change([](WindowState& s) { s.focused = true, s.minimized = false; });
  }
  void do_minimize() override {
    change([](WindowState& s) { s.minimized = true, s.focused = false; });
  }
  void do_toggle_maximize() override {
    change([](WindowState& s) { s.maximized = !s.maximized; });
  }
  void do_start_dragging() override {}
  WindowState do_state() override {
    std::lock_guard lock(mutex_);
    // A copy made under the lock, so another thread never reads a half-made change.
    return state_;
  }

 private:
  template <class F>
  void change(F f) {
    std::lock_guard lock(mutex_);
    f(state_);
  }
  std::mutex mutex_;
  WindowState state_;
};

class HeadlessTray : public Tray {
 public:
  using Tray::Tray;

 protected:
  void do_set_menu(const std::vector<MenuItem>&) override {}
};

}  // namespace

HeadlessFrontend::~HeadlessFrontend() {
  // Only a server already created is stopped.
  if (server_) server_->stop();
}

std::shared_ptr<Window> HeadlessFrontend::create_window(const WindowOptions& options) {
  return std::make_shared<HeadlessWindow>(options);
}

std::shared_ptr<Tray> HeadlessFrontend::create_tray(const TrayOptions& options, const std::optional<Icon>&) {
  return std::make_shared<HeadlessTray>(options);
}

BridgeServer& HeadlessFrontend::bind_server() {
  // Created once; later calls reuse the same server.
  if (!server_) {
    const auto& dir = runtime_->context().data_dir;
    // Without a data directory the token path stays empty, so no token file is written.
    BridgeServerOptions o{options_.port, dir.empty() ? std::filesystem::path() : dir / own_files::kBridgeToken};
    server_ = std::make_unique<BridgeServer>(*runtime_, o);
  }
  server_->bind();
  // Set only after `bind` returns, so another thread sees either null or a bound server.
  bound_ = server_.get();
  return *server_;
}

std::string HeadlessFrontend::fresh_sign_in_address() {
  // Loaded once, so the check and the call use the same pointer.
  BridgeServer* s = bound_;
  if (!s) throw Error("the loopback bridge is not listening yet");
  return s->fresh_sign_in_address();
}

BridgeServer& HeadlessFrontend::start_server() {
  bind_server().start();
  return *server_;
}

void HeadlessFrontend::run(std::function<void()> started) {
  // Served only once the start-up hook has put the real database in place: nothing may answer,
  // and no token may invite a program, before it has finished.
  loop_.post(std::move(started));
  // Queued behind `started`, so the bridge starts only after the start-up task has run.
  loop_.post([this] {
    BridgeServer& s = start_server();
    if (options_.announce) *options_.announce << "Ostrel is listening on " << s.address() << std::endl;
  });
  // Each task runs through `runtime_->guarded`.
  loop_.run([this](const std::function<void()>& task) { runtime_->guarded(task); });
}

void HeadlessFrontend::shutdown() noexcept {
  // The token is good for this run only.
  std::error_code ec;
  const auto& dir = runtime_->context().data_dir;
  // The error-code overload keeps a missing file or a failed removal from throwing out of this
  // noexcept function.
  if (server_ && !dir.empty()) std::filesystem::remove(dir / own_files::kBridgeToken, ec);
}

}  // namespace ostrel::shell
