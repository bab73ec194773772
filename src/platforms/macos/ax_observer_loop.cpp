#include "platforms/macos/window_observer.hpp"

namespace ostrel::platforms::macos {
namespace {

// One observed side: the element, its observer and that observer's run-loop source; either
// empty or complete.
struct Side {
  desktop::Element element;
  desktop::Observer observer;
  desktop::RunLoopSource source;
};

// Creates an observer for `element`'s process, puts its source on `loop` and then registers
// `notification` on it, so that a change that comes right after the registration finds the source
// in place (one posted to a source outside any loop is dropped); an empty side when any step fails.
Side observe(desktop::Backend& backend, const desktop::Element& element, const char* notification,
             void (*callback)(desktop::Backend&, const desktop::Observer&, const desktop::Element&, const std::string&),
             desktop::RunLoop& loop) {
  auto& ax = backend.accessibility();
  auto pid = ax.pid(element);
  if (!pid.ok()) return {};
  // The backend outlives every observer: the observer thread holds it for good.
  desktop::Backend* b = &backend;
  auto observer = ax.create_observer(pid.value(), [b, callback](const desktop::Observer& o, const desktop::Element& e,
                                                                const std::string& n) { callback(*b, o, e, n); });
  if (!observer.ok()) return {};
  auto source = observer.value().run_loop_source();
  if (!source) return {};
  loop.add_source(source);
  if (ax.add_notification(observer.value(), element, notification) != desktop::AxError::success) {
    source.invalidate();
    return {};
  }
  return Side{element, std::move(observer.value()), std::move(source)};
}

// Empties a side.
void drop(Side& side) {
  if (side.source) side.source.invalidate();
  side = Side{};
}

// Puts a complete new side, its source already on the loop, in place of the current one.
void replace(Side& current, Side next) {
  if (current.source) current.source.invalidate();
  current = std::move(next);
}

}  // namespace

void PairChannel::send(ElementPair pair) {
  pairs_.send(std::move(pair));
  std::shared_ptr<desktop::RunLoop> loop;
  {
    std::lock_guard lock(mutex_);
    loop = loop_;
  }
  // A stop that comes while the receiver is not in its run loop makes the next run return at
  // once, so a pair sent between its last look and its wait is not left lying.
  if (loop) loop->stop();
}

void PairChannel::wake_on_send(std::shared_ptr<desktop::RunLoop> loop) {
  std::lock_guard lock(mutex_);
  loop_ = std::move(loop);
}

void run_ax_observer_loop(std::shared_ptr<PairChannel> receiver, std::shared_ptr<desktop::Backend> backend) {
  auto loop = desktop::RunLoop::current();
  receiver->wake_on_send(loop);
  Side app_side;
  Side window_side;
  auto take = [&](ElementPair pair) {
    if (!backend) return;
    desktop::Element application = pair.application.release();
    desktop::Element window = pair.window.release();
    if (application.is_null() && window.is_null()) {
      // Nothing is in front: the windows of before are watched no more.
      drop(app_side);
      drop(window_side);
      return;
    }
    // The element already watched keeps its observer: replacing it would open a gap in which
    // a change is lost.
    if (!application.is_null() && application == app_side.element) application = desktop::Element();
    if (!window.is_null() && window == window_side.element) window = desktop::Element();
    if (!application.is_null()) {
      Side next = observe(*backend, application, desktop::kFocusedWindowChanged, ax_app_observer_callback, *loop);
      // A failed registration drops the whole pair; the previous observers go on.
      if (!next.source) return;
      replace(app_side, std::move(next));
    }
    if (!window.is_null()) {
      Side next = observe(*backend, window, desktop::kTitleChanged, ax_window_observer_callback, *loop);
      if (next.source) replace(window_side, std::move(next));
    }
  };
  for (;;) {
    while (auto pair = receiver->try_receive()) take(std::move(*pair));
    // Runs the observers' callbacks until a pair arrives (each send stops the loop) or the
    // application observer moves to another window; with no observer yet, waits for a pair.
    if (loop->run() == desktop::RunResult::finished) take(receiver->receive());
  }
}

void ax_app_observer_callback(desktop::Backend& backend, const desktop::Observer&, const desktop::Element& element,
                              const std::string&) {
  desktop::Element window = element;  // a reference of our own
  send_window(backend, window);
  AX_SENDER().wait()->send(ElementPair{AXPtrWrapper(), AXPtrWrapper(std::move(window))});
  // Return from the run loop at once so the title observer moves to the new window.
  desktop::RunLoop::current()->stop();
}

void ax_window_observer_callback(desktop::Backend& backend, const desktop::Observer&, const desktop::Element& element,
                                 const std::string&) {
  send_window(backend, element);
}

}  // namespace ostrel::platforms::macos
