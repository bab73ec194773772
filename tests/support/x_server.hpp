#pragma once
// A private Xvfb, and a small X client that plays the part of other programs and of the window
// manager (it sets _NET_SUPPORTED and _NET_ACTIVE_WINDOW itself). Free of the test framework, so
// benchmarks use it too.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace x11_test {

inline std::optional<std::string> find_xvfb() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    std::string path = std::string(dir) + "/Xvfb";
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return std::nullopt;
}

class Xvfb {
 public:
  // Starts Xvfb on a free display number (never 0..2) with one screen of `screen` (width x
  // height x depth); `ok()` is false when it could not.
  explicit Xvfb(std::string screen = "640x480x24") : screen_(std::move(screen)) {
    auto binary = find_xvfb();
    if (!binary) return;
    int base = 40 + static_cast<int>(::getpid() % 200);
    for (int attempt = 0; attempt < 30 && !ok(); ++attempt) {
      int n = base + attempt * 7;
      if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
      try_start(*binary, n);
    }
  }
  ~Xvfb() { stop(); }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool ok() const { return pid_ > 0; }
  const std::string& name() const { return name_; }

  // Starts the server again on the display it had, after `stop`; false when it could not.
  bool restart() {
    auto binary = find_xvfb();
    if (!binary || ok() || name_.size() < 2) return false;
    try_start(*binary, std::stoi(name_.substr(1)));
    return ok();
  }

  // Ends the server: TERM, then KILL after 5 s. `hard` kills at once.
  void stop(bool hard = false) {
    if (pid_ <= 0) return;
    ::kill(pid_, hard ? SIGKILL : SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
  }

 private:
  void try_start(const std::string& binary, int n) {
    std::string display = ":" + std::to_string(n);
    pid_t pid = ::fork();
    if (pid < 0) return;
    if (pid == 0) {
      ::setpgid(0, 0);
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      ::execl(binary.c_str(), "Xvfb", display.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0", screen_.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) return;  // it gave up (display taken)
      // The display must be this server's: a test starting beside this one can have picked the
      // same number, and its server would answer here while this one's gives up.
      if (lock_holder(n) == pid) {
        if (Display* d = XOpenDisplay(display.c_str())) {
          XCloseDisplay(d);
          pid_ = pid;
          name_ = display;
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }

  // The process named in the server's lock file of display `n` (the pid in ASCII), or -1.
  static pid_t lock_holder(int n) {
    std::ifstream lock("/tmp/.X" + std::to_string(n) + "-lock");
    long holder = -1;
    return lock >> holder ? static_cast<pid_t>(holder) : -1;
  }

  std::string screen_;
  pid_t pid_ = -1;
  std::string name_;
};

// Other programs' windows and the window manager's root properties.
class XClient {
 public:
  explicit XClient(const std::string& display) : d_(XOpenDisplay(display.c_str())) {
    if (!d_) return;
    root_ = DefaultRootWindow(d_);
    net_active_ = XInternAtom(d_, "_NET_ACTIVE_WINDOW", False);
    net_supported_ = XInternAtom(d_, "_NET_SUPPORTED", False);
    net_wm_name_ = XInternAtom(d_, "_NET_WM_NAME", False);
    net_wm_pid_ = XInternAtom(d_, "_NET_WM_PID", False);
    utf8_ = XInternAtom(d_, "UTF8_STRING", False);
  }
  ~XClient() { close(); }
  void close() {
    if (d_) XCloseDisplay(d_);
    d_ = nullptr;
  }
  bool ok() const { return d_ != nullptr; }

  Window create(const std::string& res_name, const std::string& res_class, std::optional<long> pid,
                std::optional<std::string> title) {
    Window w = XCreateSimpleWindow(d_, root_, 0, 0, 100, 100, 0, 0, 0);
    XClassHint hint{const_cast<char*>(res_name.c_str()), const_cast<char*>(res_class.c_str())};
    XSetClassHint(d_, w, &hint);
    if (pid) {
      long v = *pid;
      XChangeProperty(d_, w, net_wm_pid_, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&v), 1);
    }
    if (title) set_title(w, *title);
    XMapWindow(d_, w);
    XSync(d_, False);
    return w;
  }
  // As toolkits do: both _NET_WM_NAME (UTF-8) and WM_NAME.
  void set_title(Window w, const std::string& title) {
    XChangeProperty(d_, w, net_wm_name_, utf8_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XChangeProperty(d_, w, XA_WM_NAME, utf8_, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    XSync(d_, False);
  }
  // An old-style title: WM_NAME only, as ISO 8859-1 STRING.
  void set_latin1_wm_name(Window w, const std::string& latin1) {
    XDeleteProperty(d_, w, net_wm_name_);
    XChangeProperty(d_, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
    XSync(d_, False);
  }
  // Writes `property` with the type and format a program chose (8 or 16 bits; `bytes` holds the
  // items), or deletes it when `type` is null.
  void set_property(Window w, const char* property, const char* type, const std::string& bytes, int format = 8) {
    Atom name = XInternAtom(d_, property, False);
    if (!type) {
      XDeleteProperty(d_, w, name);
    } else {
      XChangeProperty(d_, w, name, XInternAtom(d_, type, False), format, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<int>(bytes.size() * 8 / format));
    }
    XSync(d_, False);
  }
  void set_supported(bool active_window) {
    if (active_window) {
      long atoms[] = {static_cast<long>(net_supported_), static_cast<long>(net_active_)};
      XChangeProperty(d_, root_, net_supported_, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(atoms),
                      2);
    } else {
      XDeleteProperty(d_, root_, net_supported_);
    }
    XSync(d_, False);
  }
  void activate(Window w) {
    long v = static_cast<long>(w);
    XChangeProperty(d_, root_, net_active_, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&v), 1);
    XSync(d_, False);
  }
  void destroy(Window w) {
    XDestroyWindow(d_, w);
    XSync(d_, False);
  }
  // What a window manager does besides: raises `w` and gives it the keyboard focus.
  void focus(Window w) {
    XRaiseWindow(d_, w);
    XSetInputFocus(d_, w, RevertToParent, CurrentTime);
    XSync(d_, False);
  }
  // Asks `w` to close, as a window's close button does.
  void request_close(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d_, w, False, NoEventMask, &e);
    XSync(d_, False);
  }

  // The mapped top-level window whose WM_NAME is `title`. The server is grabbed while the windows
  // are listed and read: a window of the program under test that went between the listing and
  // the reading would fail the request, and Xlib's default handler ends the process.
  std::optional<Window> find_titled(const std::string& title) {
    Window r, p, *children = nullptr;
    unsigned n = 0;
    std::optional<Window> found;
    XGrabServer(d_);
    if (!XQueryTree(d_, root_, &r, &p, &children, &n)) n = 0;
    for (unsigned i = 0; i < n && !found; ++i) {
      XWindowAttributes a;
      char* name = nullptr;
      if (XGetWindowAttributes(d_, children[i], &a) && a.map_state == IsViewable &&
          XFetchName(d_, children[i], &name) && name) {
        if (title == name) found = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
    XUngrabServer(d_);
    XSync(d_, False);
    return found;
  }
  // _NET_WM_ICON of `w`: width, height, then ARGB pixels, for each picture it carries.
  std::vector<unsigned long> icon_of(Window w) {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(d_, w, XInternAtom(d_, "_NET_WM_ICON", False), 0, 1 << 20, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
      auto* longs = reinterpret_cast<unsigned long*>(data);
      out.assign(longs, longs + count);
      XFree(data);
    }
    return out;
  }
  // The pixels of `w` as the screen shows them.
  std::string picture_of(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d_, w, &a)) return "";
    XImage* image = XGetImage(d_, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image) return "";
    std::string bytes(image->data, static_cast<size_t>(image->bytes_per_line) * image->height);
    XDestroyImage(image);
    return bytes;
  }

 private:
  Display* d_ = nullptr;
  Window root_ = None;
  Atom net_active_ = None, net_supported_ = None, net_wm_name_ = None, net_wm_pid_ = None, utf8_ = None;
};

}  // namespace x11_test
