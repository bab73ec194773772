/*
 * Implements every backend surface from one in-memory model under one mutex: applications by pid,
 * each with its info, windows (id to optional title) and focused window id, plus the frontmost
 * pid, refusal sets, trust and display state, the idle reading, JSON scripting trees and fake
 * clock values. The driving methods change the model under the lock and only then post the
 * workspace notification or deliver the accessibility one, so the lock is not held while
 * notifications go out. The protected overrides answer workspace, accessibility, scripting and
 * clock queries from the same state.
 */
#include "desktop/scripted/scripted_backend.hpp"

namespace ostrel::desktop {
namespace {

// A node of a scripting tree given as JSON.
class JsonScriptObject final : public ScriptObject {
 public:
  explicit JsonScriptObject(nlohmann::json node) : node_(std::move(node)) {}

 protected:
  // Arrays answer only "firstObject" (their first element); objects are read by key; a missing
  // key, a JSON null or any scalar gives nullptr. For {"windows": [{"title": "a"}]},
  // get("windows"), then get("firstObject"), then get("title") reaches the string.
  std::shared_ptr<ScriptObject> do_get(std::string_view property) override {
    if (node_.is_array()) {
      if (property == "firstObject" && !node_.empty()) return std::make_shared<JsonScriptObject>(node_.front());
      return nullptr;
    }
    if (!node_.is_object()) return nullptr;
    auto it = node_.find(std::string(property));
    if (it == node_.end() || it->is_null()) return nullptr;
    return std::make_shared<JsonScriptObject>(*it);
  }
  std::optional<std::string> do_string_value() override {
    if (!node_.is_string()) return std::nullopt;
    return node_.get<std::string>();
  }

 private:
  nlohmann::json node_;
};

}  // namespace

ScriptedBackend::ScriptedBackend() = default;

uint64_t ScriptedBackend::idle_nanoseconds() {
  std::lock_guard lock(mutex_);
  // Once a failure is set, every read throws until `set_idle_nanoseconds` clears it.
  if (idle_failure_) throw Error(*idle_failure_);
  return idle_ns_;
}

void ScriptedBackend::add_application(int64_t pid, std::optional<std::string> bundle_identifier,
                                      std::optional<std::string> localized_name) {
  std::lock_guard lock(mutex_);
  // `operator[]` creates the application if needed; only its info is replaced, so windows and
  // focus declared earlier survive.
  auto& app = apps_[pid];
  app.info = RunningApplication{std::move(bundle_identifier), std::move(localized_name), pid};
}

void ScriptedBackend::add_window(int64_t pid, uint64_t window, std::optional<std::string> title) {
  std::lock_guard lock(mutex_);
  // `try_emplace` leaves an existing application's info alone; one made here has only its pid,
  // with no bundle identifier or name.
  auto [it, inserted] = apps_.try_emplace(pid);
  if (inserted) it->second.info.process_identifier = pid;
  it->second.windows[window] = std::move(title);
}

void ScriptedBackend::remove_window(int64_t pid, uint64_t window) {
  std::lock_guard lock(mutex_);
  auto it = apps_.find(pid);
  if (it == apps_.end()) return;
  it->second.windows.erase(window);
  // Dropping the focus when the focused window goes makes `do_focused_window` answer `no_value`
  // afterwards.
  if (it->second.focused == window) it->second.focused.reset();
}

void ScriptedBackend::activate(int64_t pid, std::optional<uint64_t> focused) {
  {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = apps_.try_emplace(pid);
    if (inserted) it->second.info.process_identifier = pid;
    it->second.focused = focused;
    frontmost_ = pid;
  }
  post(WorkspaceNotification::did_activate_application);
}

void ScriptedBackend::deactivate() {
  {
    std::lock_guard lock(mutex_);
    frontmost_.reset();
  }
  post(WorkspaceNotification::did_activate_application);
}

void ScriptedBackend::set_display_lost(bool lost) {
  {
    std::lock_guard lock(mutex_);
    display_lost_ = lost;
  }
  // `frontmost_` is kept, only hidden by `do_frontmost_application`, so setting `lost` back to
  // false brings the earlier application to the front again.
  post(WorkspaceNotification::did_activate_application);
}

void ScriptedBackend::focus_window(int64_t pid, uint64_t window) {
  {
    std::lock_guard lock(mutex_);
    // Focus is recorded even for an undeclared window; `do_focused_window` then answers `no_value`
    // until that window is added.
    apps_[pid].focused = window;
  }
  // Targets the application element with the window as subject, whereas a title change uses the
  // window as both.
  deliver(Element::application(pid), kFocusedWindowChanged, Element::window(pid, window));
}

void ScriptedBackend::set_title(int64_t pid, uint64_t window, std::optional<std::string> title) {
  {
    std::lock_guard lock(mutex_);
    apps_[pid].windows[window] = std::move(title);
  }
  auto element = Element::window(pid, window);
  deliver(element, kTitleChanged, element);
}

void ScriptedBackend::sleep() { post(WorkspaceNotification::will_sleep); }
void ScriptedBackend::wake() { post(WorkspaceNotification::did_wake); }

void ScriptedBackend::set_trusted(bool trusted) {
  std::lock_guard lock(mutex_);
  trusted_ = trusted;
}

void ScriptedBackend::refuse_observers(int64_t pid, bool refuse) {
  std::lock_guard lock(mutex_);
  if (refuse) refused_.insert(pid);
  else refused_.erase(pid);
}

void ScriptedBackend::refuse_registration(int64_t pid, const std::string& notification, bool refuse) {
  std::lock_guard lock(mutex_);
  // Pairs of pid and notification name; `do_can_register` checks them before anything else.
  if (refuse) refused_registrations_.emplace(pid, notification);
  else refused_registrations_.erase({pid, notification});
}

void ScriptedBackend::set_idle_nanoseconds(uint64_t ns) {
  std::lock_guard lock(mutex_);
  idle_ns_ = ns;
  idle_failure_.reset();
}

void ScriptedBackend::fail_idle_reads(std::string message) {
  std::lock_guard lock(mutex_);
  idle_failure_ = std::move(message);
}

void ScriptedBackend::set_script_tree(const std::string& bundle_identifier, nlohmann::json tree) {
  std::lock_guard lock(mutex_);
  script_trees_[bundle_identifier] = std::move(tree);
}

void ScriptedBackend::clear_script_tree(const std::string& bundle_identifier) {
  std::lock_guard lock(mutex_);
  script_trees_.erase(bundle_identifier);
}

void ScriptedBackend::set_now(local_time::DateTime now) {
  std::lock_guard lock(mutex_);
  // The first `set_now` pins the monotonic clock to the real one, so both stand still from here
  // on.
  if (!steady_) steady_ = local_time::now_monotonic();
  now_ = now;
}

void ScriptedBackend::advance(std::chrono::nanoseconds by) {
  std::lock_guard lock(mutex_);
  // Without an earlier `set_now`, both clocks are pinned to the real ones first, e.g.
  // `advance(5s)` leaves both five seconds past real now and frozen there.
  if (!now_) now_ = local_time::now_local();
  if (!steady_) steady_ = local_time::now_monotonic();
  // The local fields are recomputed from the shifted instant, so a step across a zone change shows
  // up in the wall clock.
  now_ = local_time::to_local(now_->instant + by);
  *steady_ += by;
}

int ScriptedBackend::trust_requests() const {
  std::lock_guard lock(mutex_);
  return trust_requests_;
}

std::optional<RunningApplication> ScriptedBackend::do_frontmost_application() {
  std::lock_guard lock(mutex_);
  if (!frontmost_ || display_lost_) return std::nullopt;
  auto it = apps_.find(*frontmost_);
  if (it == apps_.end()) return std::nullopt;
  return it->second.info;
}

bool ScriptedBackend::do_is_process_trusted() {
  std::lock_guard lock(mutex_);
  // A lost display reports untrusted even after `set_trusted(true)`.
  return trusted_ && !display_lost_;
}

std::optional<Untrusted> ScriptedBackend::untrusted_reason() {
  std::lock_guard lock(mutex_);
  // `display_lost` wins over `not_granted` when both hold.
  if (display_lost_) return Untrusted::display_lost;
  return trusted_ ? std::nullopt : std::optional(Untrusted::not_granted);
}

void ScriptedBackend::do_request_trust() {
  std::lock_guard lock(mutex_);
  ++trust_requests_;
}

Element ScriptedBackend::do_create_application(int64_t pid) {
  std::lock_guard lock(mutex_);
  return apps_.count(pid) ? Element::application(pid) : Element();
}

AxResult<Element> ScriptedBackend::do_focused_window(const Element& application) {
  std::lock_guard lock(mutex_);
  auto it = apps_.find(application.id().pid);
  if (it == apps_.end()) return AxError::invalid_element;
  const auto& app = it->second;
  // `no_value` both when no window is focused and when the focused id is not among the declared
  // windows.
  if (!app.focused || !app.windows.count(*app.focused)) return AxError::no_value;
  return Element::window(application.id().pid, *app.focused);
}

AxResult<std::string> ScriptedBackend::do_title(const Element& window) {
  std::lock_guard lock(mutex_);
  auto it = apps_.find(window.id().pid);
  // An unknown application or window is `invalid_element`; a declared window with no title is
  // `no_value`.
  if (it == apps_.end()) return AxError::invalid_element;
  auto w = it->second.windows.find(window.id().window);
  if (w == it->second.windows.end()) return AxError::invalid_element;
  if (!w->second) return AxError::no_value;
  return *w->second;
}

AxError ScriptedBackend::do_can_observe(int64_t pid) {
  std::lock_guard lock(mutex_);
  // The refusal is checked first, so a refused pid gives `failure` even when no such application
  // is declared.
  if (refused_.count(pid)) return AxError::failure;
  return apps_.count(pid) ? AxError::success : AxError::invalid_element;
}

AxError ScriptedBackend::do_can_register(const Element& element, const std::string& notification) {
  std::lock_guard lock(mutex_);
  if (refused_registrations_.count({element.id().pid, notification})) return AxError::failure;
  auto it = apps_.find(element.id().pid);
  if (it == apps_.end()) return AxError::invalid_element;
  if (element.is_window() && !it->second.windows.count(element.id().window)) return AxError::invalid_element;
  return AxError::success;
}

std::shared_ptr<ScriptObject> ScriptedBackend::do_application(std::string_view bundle_identifier) {
  std::lock_guard lock(mutex_);
  auto it = script_trees_.find(std::string(bundle_identifier));
  if (it == script_trees_.end()) return nullptr;
  // The object is built from a copy of the tree, so a later `set_script_tree` does not change
  // objects already handed out.
  return std::make_shared<JsonScriptObject>(it->second);
}

local_time::DateTime ScriptedBackend::do_now_local() {
  std::lock_guard lock(mutex_);
  // Before `set_now` or `advance`, this follows the real local clock.
  return now_ ? *now_ : local_time::now_local();
}

local_time::Monotonic ScriptedBackend::do_now_monotonic() {
  std::lock_guard lock(mutex_);
  return steady_ ? *steady_ : local_time::now_monotonic();
}

}  // namespace ostrel::desktop
