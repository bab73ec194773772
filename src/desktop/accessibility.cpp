#include "desktop/accessibility.hpp"

#include <algorithm>

namespace ostrel::desktop {

struct ObserverCore {
  int64_t pid = -1;
  ObserverCallback callback;
  RunLoopSource source = RunLoopSource::make();
  std::mutex mutex;
  std::vector<std::pair<ElementId, std::string>> registrations;

  bool watches(const ElementId& id, const std::string& notification) {
    std::lock_guard lock(mutex);
    return std::find(registrations.begin(), registrations.end(), std::make_pair(id, notification)) !=
           registrations.end();
  }
};

const char* ax_error_text(AxError e) {
  switch (e) {
    case AxError::success: return "success";
    case AxError::failure: return "failure";
    case AxError::illegal_argument: return "illegal argument";
    case AxError::invalid_element: return "invalid element";
    case AxError::no_value: return "no value";
    case AxError::api_disabled: return "not trusted";
    case AxError::not_implemented: return "not implemented";
  }
  return "failure";
}

int64_t Observer::pid() const { return core_ ? core_->pid : -1; }
RunLoopSource Observer::run_loop_source() const { return core_ ? core_->source : RunLoopSource(); }

Element Accessibility::create_application(int64_t pid) {
  if (pid <= 0) return {};
  return do_create_application(pid);
}

AxResult<Element> Accessibility::focused_window(const Element& application) {
  if (!application.is_application()) return AxError::illegal_argument;
  if (!is_process_trusted()) return AxError::api_disabled;
  return do_focused_window(application);
}

AxResult<std::string> Accessibility::title(const Element& window) {
  if (!window.is_window()) return AxError::illegal_argument;
  if (!is_process_trusted()) return AxError::api_disabled;
  return do_title(window);
}

AxResult<int64_t> Accessibility::pid(const Element& element) {
  if (element.is_null()) return AxError::illegal_argument;
  if (element.id().pid <= 0) return AxError::invalid_element;
  return element.id().pid;
}

AxResult<Observer> Accessibility::create_observer(int64_t pid, ObserverCallback callback) {
  if (pid <= 0 || !callback) return AxError::illegal_argument;
  if (AxError e = do_can_observe(pid); e != AxError::success) return e;
  auto core = std::make_shared<ObserverCore>();
  core->pid = pid;
  core->callback = std::move(callback);
  std::lock_guard lock(mutex_);
  std::erase_if(observers_, [](const auto& w) { return w.expired(); });
  observers_.push_back(core);
  return Observer(core);
}

AxError Accessibility::add_notification(const Observer& observer, const Element& element,
                                        const std::string& notification) {
  if (!observer.core_ || element.is_null() || notification.empty()) return AxError::illegal_argument;
  // An observer watches the elements of its own process only.
  if (element.id().pid != observer.core_->pid) return AxError::illegal_argument;
  if (!is_process_trusted()) return AxError::api_disabled;
  if (AxError e = do_can_register(element, notification); e != AxError::success) return e;
  auto& core = *observer.core_;
  std::lock_guard lock(core.mutex);
  auto entry = std::make_pair(element.id(), notification);
  if (std::find(core.registrations.begin(), core.registrations.end(), entry) == core.registrations.end())
    core.registrations.push_back(std::move(entry));
  return AxError::success;
}

bool Accessibility::is_observed(const Element& element, const std::string& notification) {
  if (element.is_null()) return false;
  std::lock_guard lock(mutex_);
  for (const auto& weak : observers_) {
    auto core = weak.lock();
    if (core && core->source.is_valid() && core->watches(element.id(), notification)) return true;
  }
  return false;
}

void Accessibility::deliver(const Element& target, const std::string& notification, const Element& subject) {
  if (target.is_null()) return;
  std::vector<std::shared_ptr<ObserverCore>> hits;
  {
    std::lock_guard lock(mutex_);
    for (const auto& weak : observers_)
      if (auto core = weak.lock(); core && core->watches(target.id(), notification)) hits.push_back(core);
  }
  for (auto& core : hits) {
    // The work holds the observer only weakly: dropping the observer cancels what is queued.
    std::weak_ptr<ObserverCore> weak = core;
    core->source.post([weak, subject, notification] {
      if (auto c = weak.lock()) c->callback(Observer(c), subject, notification);
    });
  }
}

}  // namespace ostrel::desktop
