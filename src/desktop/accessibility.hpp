#pragma once
// Accessibility in the manner of the platform's: application and window elements, the
// "focused window" and "title" reads, and observers that deliver "focused window changed" and
// "title changed" on the run loop their source is attached to. The public methods check their
// input and the trust state once, then call the backend's protected virtuals. Any thread.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/element.hpp"
#include "desktop/run_loop.hpp"

namespace ostrel::desktop {

inline constexpr const char* kFocusedWindowChanged = "AXFocusedWindowChanged";
inline constexpr const char* kTitleChanged = "AXTitleChanged";

enum class AxError {
  success,
  failure,
  illegal_argument,
  invalid_element,
  no_value,
  api_disabled,  // the process is not trusted
  not_implemented,
};

const char* ax_error_text(AxError e);

template <class T>
class AxResult {
 public:
  AxResult(T value) : value_(std::move(value)) {}  // NOLINT: a value converts to success
  AxResult(AxError error) : error_(error == AxError::success ? AxError::failure : error) {}  // NOLINT
  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  AxError error() const { return ok() ? AxError::success : error_; }
  T& value() { return *value_; }
  const T& value() const { return *value_; }

 private:
  std::optional<T> value_;
  AxError error_ = AxError::success;
};

class Observer;
struct ObserverCore;
// (observer, element the notification is about, notification name)
using ObserverCallback = std::function<void(const Observer&, const Element&, const std::string&)>;

// One observer of one process. Dropping the last handle ends its deliveries.
class Observer {
 public:
  Observer() = default;
  explicit operator bool() const { return core_ != nullptr; }
  int64_t pid() const;
  // The source to attach to a run loop; the callbacks run there.
  RunLoopSource run_loop_source() const;

 private:
  friend class Accessibility;
  explicit Observer(std::shared_ptr<ObserverCore> core) : core_(std::move(core)) {}
  std::shared_ptr<ObserverCore> core_;
};

class Accessibility {
 public:
  virtual ~Accessibility() = default;

  bool is_process_trusted() { return do_is_process_trusted(); }
  // Asks the user for the permission where the platform can; returns without waiting.
  void request_trust() { do_request_trust(); }

  // The element of the application with this process id; null for a pid of 0 or less.
  Element create_application(int64_t pid);
  // "AXFocusedWindow" of an application element.
  AxResult<Element> focused_window(const Element& application);
  // "AXTitle" of a window element; `no_value` when the window has no title.
  AxResult<std::string> title(const Element& window);
  AxResult<int64_t> pid(const Element& element);
  AxResult<Observer> create_observer(int64_t pid, ObserverCallback callback);
  AxError add_notification(const Observer& observer, const Element& element, const std::string& notification);

  // Whether a live observer with an attached, valid source watches `notification` on `element`
  // (lets tests and diagnostics see that the observer thread has moved).
  bool is_observed(const Element& element, const std::string& notification);

 protected:
  virtual bool do_is_process_trusted() = 0;
  virtual void do_request_trust() {}
  virtual Element do_create_application(int64_t pid) = 0;
  virtual AxResult<Element> do_focused_window(const Element& application) = 0;
  virtual AxResult<std::string> do_title(const Element& window) = 0;
  // Whether an observer for `pid` may be made (success) or why not.
  virtual AxError do_can_observe(int64_t pid) = 0;
  // Whether `element` exists and can carry a notification registration.
  virtual AxError do_can_register(const Element& element, const std::string& notification) = 0;

  // For backends, from any thread: `notification` happened on `target` (an application or a
  // window element); every observer registered for it gets its callback with `subject` on its
  // run loop.
  void deliver(const Element& target, const std::string& notification, const Element& subject);

 private:
  std::mutex mutex_;
  std::vector<std::weak_ptr<ObserverCore>> observers_;
};

}  // namespace ostrel::desktop
