#include <thread>

#include "base/panic.hpp"
#include "notification/notification.hpp"
#include "platforms/macos/window_observer.hpp"

namespace ostrel::platforms::macos {

// Never destroyed, like the notification channel: the detached observer thread reads it until the process ends.
SetOnce<std::shared_ptr<PairChannel>>& AX_SENDER() {
  static auto* slot = new SetOnce<std::shared_ptr<PairChannel>>;
  return *slot;
}

WindowChangeHandler::WindowChangeHandler(std::shared_ptr<desktop::Backend> backend) : backend_(std::move(backend)) {}

std::unique_ptr<WindowChangeHandler> WindowChangeHandler::init(std::shared_ptr<desktop::Backend> backend) {
  std::unique_ptr<WindowChangeHandler> handler(new WindowChangeHandler(backend));
  auto channel = std::make_shared<PairChannel>();
  if (!AX_SENDER().set(channel)) panic("the window observer is already running");
  try {
    std::thread([channel, backend] { run_guarded([&] { run_ax_observer_loop(channel, backend); }); }).detach();
  } catch (const std::system_error&) {
    panic("failed to spawn thread");
  }
  if (backend) {
    auto& workspace = backend->workspace();
    auto* self = handler.get();
    using N = desktop::WorkspaceNotification;
    handler->tokens_.push_back(
        workspace.add_observer(N::will_sleep, [self] { self->did_receive_sleep_notification(); }));
    handler->tokens_.push_back(workspace.add_observer(N::did_wake, [self] { self->did_receive_wake_notification(); }));
    // The application in front at start is read at once, not left to its next change.
    handler->tokens_.push_back(workspace.add_observer(
        N::did_activate_application, [self] { self->ns_workspace_notification(); }, /*call_now=*/true));
  }
  return handler;
}

WindowChangeHandler::~WindowChangeHandler() {
  if (!backend_) return;
  for (auto token : tokens_) backend_->workspace().remove_observer(token);
}

void WindowChangeHandler::ns_workspace_notification() {
  auto app = backend_->workspace().frontmost_application();
  if (!app) {
    if (!showing_nothing_) show_nothing();
    return;
  }
  // The program's own window in front changes nothing: the span of the application used
  // before keeps running.
  if (app->bundle_identifier == desktop::kOwnBundleIdentifier) return;
  *BUNDLE_IDENTIFIER().lock() = app->bundle_identifier;
  *EXECUTABLE_NAME().lock() = app->localized_name;
  if (app->process_identifier == -1) return;
  auto& ax = backend_->accessibility();
  desktop::Element application = ax.create_application(app->process_identifier);
  if (application.is_null()) return;
  auto focused = ax.focused_window(application);
  // Without the permission every read fails, and nothing is sent.
  if (!focused.ok()) return;
  desktop::Element window = focused.value();  // a reference of our own until send_window returns
  AX_SENDER().wait()->send(ElementPair{AXPtrWrapper(std::move(application)), AXPtrWrapper(std::move(focused.value()))});
  send_window(*backend_, window);
  showing_nothing_ = false;
}

void WindowChangeHandler::did_receive_sleep_notification() { notification::CHANNEL().send(notification::Sleep{}); }

void WindowChangeHandler::did_receive_wake_notification() {
  notification::CHANNEL().send(notification::Wake{});
  showing_nothing_ = true;  // the tracker starts afresh from nothing at a wake
  // What is in front after the wake is read at once, not left to its next change.
  ns_workspace_notification();
}

void WindowChangeHandler::show_nothing() {
  *BUNDLE_IDENTIFIER().lock() = std::nullopt;
  *EXECUTABLE_NAME().lock() = std::nullopt;
  // Both sides null: the observer thread stops watching the windows of before.
  AX_SENDER().wait()->send(ElementPair{});
  // The snapshot of nothing: the tracker ends its running span here and books nothing after.
  send_placeholder(*backend_);
  showing_nothing_ = true;
}

}  // namespace ostrel::platforms::macos
