#include "desktop/x11/x11_backend.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "base/c_handle.hpp"
#include "desktop/x11/logind_sleep.hpp"
#include "desktop/x11/x11_identity.hpp"

namespace ostrel::desktop::x11 {
namespace {

// --- Process-wide Xlib error handling -------------------------------------------------------
// Xlib's handlers are process-wide. Ours answer for our own displays (an error is recorded and
// the call that caused it reads as "absent"; an I/O error marks the display lost) and pass other
// displays' errors to the handlers that were installed before.

std::mutex handler_mutex;
std::set<Display*> our_displays;
std::atomic<XErrorHandler> previous_error_handler{nullptr};
std::atomic<XIOErrorHandler> previous_io_error_handler{nullptr};
std::function<void(const std::string&)> toolkit_display_lost;  // under handler_mutex

bool is_ours(Display* d) {
  std::lock_guard lock(handler_mutex);
  return our_displays.count(d) > 0;
}

int on_x_error(Display* d, XErrorEvent* e) {
  if (is_ours(d)) return 0;  // a destroyed window or a missing property: the read gives nothing
  auto previous = previous_error_handler.load();
  return previous ? previous(d, e) : 0;
}

int on_x_io_error(Display* d) {
  if (is_ours(d)) return 0;  // the display's exit handler below marks it lost instead of exiting
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard lock(handler_mutex);
    hook = toolkit_display_lost;
  }
  if (hook) hook(d ? DisplayString(d) : "");
  auto previous = previous_io_error_handler.load();
  return previous ? previous(d) : 0;
}

// Puts our handlers in front again when a toolkit initialised later has replaced them (GDK
// installs handlers that end the process on any display's I/O error); the replaced handlers
// still get every error of the other displays.
void claim_handlers() {
  static std::mutex claim_mutex;
  std::lock_guard lock(claim_mutex);
  if (auto replaced = XSetErrorHandler(on_x_error); replaced != on_x_error) previous_error_handler = replaced;
  if (auto replaced = XSetIOErrorHandler(on_x_io_error); replaced != on_x_io_error)
    previous_io_error_handler = replaced;
}

struct DisplayCloser {
  const std::atomic<bool>* lost = nullptr;
  void operator()(Display* d) const {
    if (!d) return;
    // After an I/O error Xlib may have left the display locked, and closing it would wait for
    // ever: a lost connection is left as it is (its memory is the price of one lost display).
    if (!lost || !lost->load()) XCloseDisplay(d);
    std::lock_guard lock(handler_mutex);
    our_displays.erase(d);
  }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Buffers Xlib hands over for the caller to XFree, and the string lists of its text conversions.
template <class T>
using XPtr = CHandle<T, XFree>;
using XStringList = CHandle<char*, XFreeStringList>;

// Opens a display of ours whose loss sets `lost` rather than ending the process.
DisplayPtr open_display(const std::optional<std::string>& name, std::atomic<bool>* lost) {
  claim_handlers();
  Display* d = XOpenDisplay(name ? name->c_str() : nullptr);
  if (!d) return nullptr;
  {
    std::lock_guard lock(handler_mutex);
    our_displays.insert(d);
  }
  XSetIOErrorExitHandler(
      d, [](Display*, void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }, lost);
  return DisplayPtr(d, DisplayCloser{lost});
}

struct Property {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  std::string bytes;         // format 8
  std::vector<long> values;  // format 32 (Xlib hands them over as longs)
};

std::optional<Property> read_property(Display* d, Window w, Atom name, Atom type = AnyPropertyType) {
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* raw = nullptr;
  // Up to 1 MiB: more than any title or class.
  int status = XGetWindowProperty(d, w, name, 0, 1L << 18, False, type, &actual_type, &actual_format, &items, &after,
                                  &raw);
  XPtr<unsigned char> data(raw);
  if (status != Success || actual_type == None) return std::nullopt;
  Property p;
  p.type = actual_type;
  p.format = actual_format;
  p.items = items;
  if (!raw) return p;
  if (actual_format == 8) {
    p.bytes.assign(reinterpret_cast<const char*>(raw), items);
  } else if (actual_format == 32) {
    const long* v = reinterpret_cast<const long*>(raw);
    p.values.assign(v, v + items);
  }
  return p;
}

struct WindowInfo {
  WindowIdentity identity;
  int64_t key = 0;  // the application key, fixed when the window is first seen
  std::optional<std::string> title;
};

// How often a lost display is tried again.
constexpr int kReconnectMilliseconds = 1000;

class X11Backend final : public X11Desktop, Workspace, Accessibility, Scripting, IdleReader {
 public:
  X11Backend() = default;
  ~X11Backend() override {
    sleep_watcher_.reset();
    stop_.store(true);
    // Wakes the event thread from its poll; a full pipe means a wake-up is pending already.
    if (wake_[1] >= 0 && ::write(wake_[1], "x", 1) < 0) {
    }
    if (thread_.joinable()) thread_.join();
    for (int fd : wake_)
      if (fd >= 0) ::close(fd);
  }

  bool start(const Options& options) {
    display_name_ = options.display_name;
    if (!connect()) return false;
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    if (options.watch_sleep) {
      sleep_watcher_ = LogindSleepWatcher::start(
          [this](bool sleeping) {
            post(sleeping ? WorkspaceNotification::will_sleep : WorkspaceNotification::did_wake);
          },
          options.sleep_bus_address);
    }
    thread_ = std::thread([this] { run(); });
    return true;
  }

  std::string_view name() const override { return "x11"; }
  IdleReader& hid() override { return *this; }
  Workspace& workspace() override { return *this; }
  Accessibility& accessibility() override { return *this; }
  Scripting& scripting() override { return *this; }
  bool display_lost() const override { return lost_.load(); }
  std::optional<Untrusted> untrusted_reason() override {
    if (lost_.load()) return Untrusted::display_lost;
    if (!active_window_supported_.load()) return Untrusted::no_active_window;
    return std::nullopt;
  }

  uint64_t idle_nanoseconds() override {
    std::lock_guard lock(query_mutex_);
    claim_handlers();  // a lost display met here must reach our handler, not a toolkit's
    if (!query_ || query_lost_.load()) throw Error("the X display cannot be reached");
    if (!screensaver_) throw Error("the X display has no XScreenSaver extension");
    XPtr<XScreenSaverInfo> info(XScreenSaverAllocInfo());
    if (!info) throw Error("out of memory");
    if (!XScreenSaverQueryInfo(query_.get(), DefaultRootWindow(query_.get()), info.get()) || query_lost_.load())
      throw Error("the X display cannot be reached");
    return static_cast<uint64_t>(info->idle) * 1'000'000u;
  }

 protected:
  // Workspace
  std::optional<RunningApplication> do_frontmost_application() override {
    std::lock_guard lock(mutex_);
    return frontmost_;
  }

  // Accessibility
  bool do_is_process_trusted() override { return !lost_.load() && active_window_supported_.load(); }
  Element do_create_application(int64_t pid) override {
    std::lock_guard lock(mutex_);
    return applications_.count(pid) ? Element::application(pid) : Element();
  }
  AxResult<Element> do_focused_window(const Element& application) override {
    std::lock_guard lock(mutex_);
    auto it = applications_.find(application.id().pid);
    if (it == applications_.end()) return AxError::invalid_element;
    if (!it->second || !windows_.count(it->second)) return AxError::no_value;
    return Element::window(application.id().pid, it->second);
  }
  AxResult<std::string> do_title(const Element& window) override {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(static_cast<Window>(window.id().window));
    if (it == windows_.end() || it->second.key != window.id().pid) return AxError::invalid_element;
    if (!it->second.title) return AxError::no_value;
    return *it->second.title;
  }
  AxError do_can_observe(int64_t pid) override {
    if (lost_.load()) return AxError::failure;
    std::lock_guard lock(mutex_);
    return applications_.count(pid) ? AxError::success : AxError::invalid_element;
  }
  AxError do_can_register(const Element& element, const std::string&) override {
    if (lost_.load()) return AxError::failure;
    std::lock_guard lock(mutex_);
    if (element.is_application())
      return applications_.count(element.id().pid) ? AxError::success : AxError::invalid_element;
    auto it = windows_.find(static_cast<Window>(element.id().window));
    return it != windows_.end() && it->second.key == element.id().pid ? AxError::success : AxError::invalid_element;
  }

  // Scripting: browser tabs cannot be read on X11.
  std::shared_ptr<ScriptObject> do_application(std::string_view) override { return nullptr; }

 private:
  struct Atoms {
    Atom net_active_window, net_supported, net_wm_name, net_wm_pid, utf8_string, gtk_application_id, compound_text;
  };

  // Opens both connections and reads the server's state: the announced support and the active
  // window (recorded; `notify` also reports it). False when the display does not answer.
  bool connect(bool notify = false) {
    auto events = open_display(display_name_, &lost_);
    if (!events) return false;
    auto query = open_display(display_name_, &query_lost_);
    {
      std::lock_guard lock(query_mutex_);
      query_ = std::move(query);
      screensaver_ = false;
      if (query_) {
        int event_base = 0, error_base = 0;
        screensaver_ = XScreenSaverQueryExtension(query_.get(), &event_base, &error_base);
      }
    }
    events_ = std::move(events);
    Display* d = events_.get();
    if (!display_name_) display_name_ = DisplayString(d);
    root_ = DefaultRootWindow(d);
    atoms_.net_active_window = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    atoms_.net_supported = XInternAtom(d, "_NET_SUPPORTED", False);
    atoms_.net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
    atoms_.net_wm_pid = XInternAtom(d, "_NET_WM_PID", False);
    atoms_.utf8_string = XInternAtom(d, "UTF8_STRING", False);
    atoms_.gtk_application_id = XInternAtom(d, "_GTK_APPLICATION_ID", False);
    atoms_.compound_text = XInternAtom(d, "COMPOUND_TEXT", False);
    XSelectInput(d, root_, PropertyChangeMask);
    read_supported();
    on_active_window_changed(notify);
    XFlush(d);
    return true;
  }

  // --- Event thread ---
  void run() {
    while (!stop_.load()) {
      watch();
      if (stop_.load()) break;
      // The display is gone: nothing can be seen until it answers again.
      show_nothing();
      std::cerr << "Ostrel lost the X display " << display_name_.value_or("") << "; tracking waits for it to come back"
                << std::endl;
      while (!stop_.load() && !reconnect()) {
        pollfd wake{wake_[0], POLLIN, 0};
        if (::poll(&wake, 1, kReconnectMilliseconds) < 0 && errno != EINTR) return;
      }
      if (stop_.load()) break;
      std::cerr << "Ostrel has the X display " << display_name_.value_or("") << " back; tracking resumes" << std::endl;
    }
  }

  // Handles the events of the display until it is lost or the backend stops.
  void watch() {
    Display* d = events_.get();
    int fd = ConnectionNumber(d);
    while (!stop_.load() && !lost_.load()) {
      while (!stop_.load() && !lost_.load() && XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (lost_.load()) break;
        handle(event);
      }
      if (stop_.load() || lost_.load()) break;
      // Sleeps until the server sends something or the destructor writes to the wake-up pipe.
      pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
      // A hang-up of the connection shows as a readable socket; XPending then meets the I/O error,
      // so our handlers are put in front first (a toolkit may have replaced them meanwhile).
      claim_handlers();
    }
  }

  // Tries the lost display once. The lost connections are let go of (never closed: see
  // DisplayCloser) and what was known of the old server's windows is forgotten; on success the
  // active window of the new server is reported at once.
  bool reconnect() {
    {
      std::lock_guard lock(query_mutex_);
      query_lost_.store(true);  // whether or not an idle read met the loss, the connection is dead
      query_.reset();
    }
    events_.reset();
    {
      std::lock_guard lock(mutex_);
      windows_.clear();
      applications_.clear();
    }
    lost_.store(false);
    query_lost_.store(false);
    if (connect(/*notify=*/true)) return true;
    lost_.store(true);
    query_lost_.store(true);
    return false;
  }

  void handle(const XEvent& event) {
    if (event.type == PropertyNotify) {
      const auto& e = event.xproperty;
      if (e.window == root_) {
        if (e.atom == atoms_.net_active_window) {
          on_active_window_changed(true);
        } else if (e.atom == atoms_.net_supported) {
          bool was = active_window_supported_.load();
          read_supported();
          if (was != active_window_supported_.load()) on_support_changed();
        }
        return;
      }
      if (e.atom == atoms_.net_wm_name || e.atom == XA_WM_NAME) on_title_changed(e.window);
      else if (e.atom == XA_WM_CLASS || e.atom == atoms_.net_wm_pid || e.atom == atoms_.gtk_application_id)
        on_identity_changed(e.window);
    } else if (event.type == DestroyNotify) {
      Window w = event.xdestroywindow.window;
      {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(w);
        if (it == windows_.end()) return;
        auto app = applications_.find(it->second.key);
        if (app != applications_.end() && app->second == w) app->second = None;
        windows_.erase(it);
      }
      // The window in front closed: nothing is seen until the next one becomes active.
      if (w == active_) show_nothing();
    }
  }

  void read_supported() {
    bool supported = false;
    if (auto p = read_property(events_.get(), root_, atoms_.net_supported, XA_ATOM))
      for (long a : p->values)
        if (static_cast<Atom>(a) == atoms_.net_active_window) supported = true;
    active_window_supported_.store(supported);
  }

  // A window manager that starts (or stops) announcing the active window: the one in front is
  // reported at once (or nothing is seen any more).
  void on_support_changed() {
    if (!active_window_supported_.load()) {
      show_nothing();
      return;
    }
    forget_front();
    on_active_window_changed(true);
  }

  // Forgets which window and application were in front, so the next one read is reported as new.
  void forget_front() {
    active_ = None;
    std::lock_guard lock(mutex_);
    frontmost_.reset();
    last_application_.reset();
    last_window_ = None;
  }

  // Nothing is in front (no active window, the active one closed, the display lost): the
  // frontmost application is none, and the observer is told so by an activation.
  void show_nothing() {
    forget_front();
    post(WorkspaceNotification::did_activate_application);
  }

  Window read_active_window() {
    auto p = read_property(events_.get(), root_, atoms_.net_active_window, XA_WINDOW);
    if (!p || p->values.empty()) return None;
    return static_cast<Window>(p->values.front());
  }

  // A title property's text by its type: UTF8_STRING as UTF-8, STRING as ISO 8859-1,
  // COMPOUND_TEXT through Xlib's conversion, anything else as UTF-8. Nothing for a property that
  // is absent or not made of bytes.
  std::optional<std::string> read_text(Window w, Atom name) {
    Display* d = events_.get();
    auto p = read_property(d, w, name);
    if (!p || p->format != 8) return std::nullopt;
    if (p->type == XA_STRING) return latin1_to_utf8(p->bytes);
    if (p->type == atoms_.compound_text) {
      XTextProperty text{reinterpret_cast<unsigned char*>(p->bytes.data()), p->type, 8, p->bytes.size()};
      char** raw_list = nullptr;
      int count = 0;
      int status = Xutf8TextPropertyToTextList(d, &text, &raw_list, &count);
      XStringList list(raw_list);
      if (status >= Success && list) {
        std::string joined;
        for (int i = 0; i < count; ++i) joined += list.get()[i];
        return sanitize_utf8(joined);
      }
    }
    return sanitize_utf8(p->bytes);
  }

  std::optional<std::string> read_title(Window w) {
    return choose_title(read_text(w, atoms_.net_wm_name), read_text(w, XA_WM_NAME));
  }

  WindowIdentity read_identity(Window w) {
    Display* d = events_.get();
    WindowIdentity id;
    if (auto p = read_property(d, w, XA_WM_CLASS, XA_STRING); p && p->format == 8) parse_wm_class(p->bytes, id);
    if (auto p = read_property(d, w, atoms_.gtk_application_id, atoms_.utf8_string); p && p->format == 8)
      id.gtk_application_id = sanitize_utf8(p->bytes);
    if (auto p = read_property(d, w, atoms_.net_wm_pid, XA_CARDINAL); p && !p->values.empty())
      id.pid = static_cast<int64_t>(static_cast<unsigned long>(p->values.front()) & 0xffffffffu);
    return id;
  }

  // Reads a window that becomes active for the first time and starts watching its properties.
  // False when the window is gone already.
  bool track(Window w) {
    {
      std::lock_guard lock(mutex_);
      if (windows_.count(w)) return true;
    }
    // A window that is already gone is not kept: no DestroyNotify would ever remove it.
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(events_.get(), w, &attributes)) return false;
    XSelectInput(events_.get(), w, PropertyChangeMask | StructureNotifyMask);
    WindowInfo info;
    info.identity = read_identity(w);
    info.key = application_key(info.identity, w);
    info.title = read_title(w);
    std::lock_guard lock(mutex_);
    windows_.emplace(w, std::move(info));
    return true;
  }

  // Reads _NET_ACTIVE_WINDOW. With `notify`, a change is reported: an activation for another
  // application, a focus change within the same one, and an activation without a frontmost
  // application when nothing (or a window that is gone) is active.
  void on_active_window_changed(bool notify) {
    Window w = read_active_window();
    if (w == active_ && w != None) return;
    if (w == None || !track(w)) {
      if (notify && active_ != None) show_nothing();
      else active_ = None;
      return;
    }
    active_ = w;
    bool activated = false, focus_moved = false;
    int64_t key = 0;
    {
      std::lock_guard lock(mutex_);
      auto it = windows_.find(w);
      if (it == windows_.end()) return;
      key = it->second.key;
      frontmost_ = application_of(it->second.identity, w, own_pid_);
      frontmost_->process_identifier = key;
      applications_[key] = w;
      if (last_application_ != key) {
        activated = true;
      } else if (last_window_ != w) {
        focus_moved = true;
      }
      last_application_ = key;
      last_window_ = w;
    }
    if (!notify) return;
    if (activated) post(WorkspaceNotification::did_activate_application);
    if (focus_moved) deliver(Element::application(key), kFocusedWindowChanged, Element::window(key, w));
  }

  void on_title_changed(Window w) {
    auto title = read_title(w);
    int64_t key = 0;
    {
      std::lock_guard lock(mutex_);
      auto it = windows_.find(w);
      if (it == windows_.end()) return;
      // Programs often set both _NET_WM_NAME and WM_NAME: one change of the title, one report.
      if (it->second.title == title) return;
      it->second.title = std::move(title);
      key = it->second.key;
    }
    auto element = Element::window(key, w);
    deliver(element, kTitleChanged, element);
  }

  void on_identity_changed(Window w) {
    auto identity = read_identity(w);
    std::lock_guard lock(mutex_);
    auto it = windows_.find(w);
    if (it == windows_.end()) return;
    it->second.identity = std::move(identity);
    if (w == active_ && frontmost_) {
      frontmost_ = application_of(it->second.identity, w, own_pid_);
      frontmost_->process_identifier = it->second.key;
    }
  }

  // Declared before the displays, whose closers read them.
  std::atomic<bool> lost_{false};
  std::atomic<bool> query_lost_{false};
  std::optional<std::string> display_name_;  // as opened first; set before the event thread runs
  DisplayPtr events_;                        // used by the event thread only (and by start before it runs)
  std::mutex query_mutex_;
  DisplayPtr query_;  // idle queries, under query_mutex_
  bool screensaver_ = false;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::unique_ptr<LogindSleepWatcher> sleep_watcher_;
  Window root_ = None;
  Atoms atoms_{};
  std::atomic<bool> active_window_supported_{false};
  const int64_t own_pid_ = static_cast<int64_t>(::getpid());
  Window active_ = None;  // event thread only

  std::mutex mutex_;  // guards what the other threads read
  std::map<Window, WindowInfo> windows_;
  std::map<int64_t, Window> applications_;  // application key -> its last focused window
  std::optional<RunningApplication> frontmost_;
  std::optional<int64_t> last_application_;
  Window last_window_ = None;
};

}  // namespace

std::shared_ptr<X11Desktop> make_x11_backend(const Options& options) {
  auto backend = std::make_shared<X11Backend>();
  if (!backend->start(options)) return nullptr;
  return backend;
}

void on_toolkit_display_lost(std::function<void(const std::string& display)> handler) {
  {
    std::lock_guard lock(handler_mutex);
    toolkit_display_lost = std::move(handler);
  }
  claim_handlers();
}

}  // namespace ostrel::desktop::x11
