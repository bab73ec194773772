#pragma once
// An X server of the caller's own (Xvfb on a free display) and a client on it that plays the
// window manager and other programs: it announces _NET_ACTIVE_WINDOW, activates and focuses
// windows, finds a program's window by its title, asks it to close as a close button would, and
// reads its icon and pixels. Shared by the display tests and the window program's benchmark.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::testing {

// Starts Xvfb on the first free display (1600 x 1200); sets `display` (":N"). -1 on failure.
inline pid_t start_xvfb(std::string& display) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    std::freopen("/dev/null", "w", stderr);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string number;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  display = ":" + number;
  return number.empty() ? -1 : pid;
}

class FakeDesk {
 public:
  explicit FakeDesk(const std::string& display) : d_(XOpenDisplay(display.c_str())) {
    if (!d_) return;
    root_ = DefaultRootWindow(d_);
    active_ = XInternAtom(d_, "_NET_ACTIVE_WINDOW", False);
    supported_ = XInternAtom(d_, "_NET_SUPPORTED", False);
    long atoms[] = {static_cast<long>(supported_), static_cast<long>(active_)};
    XChangeProperty(d_, root_, supported_, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(atoms), 2);
    XSync(d_, False);
  }
  ~FakeDesk() {
    if (!d_) return;
    for (Window w : others_) XDestroyWindow(d_, w);
    XDeleteProperty(d_, root_, supported_);
    XCloseDisplay(d_);
  }
  FakeDesk(const FakeDesk&) = delete;
  FakeDesk& operator=(const FakeDesk&) = delete;
  bool ok() const { return d_ != nullptr; }

  // Another program's window. Without _NET_WM_PID each counts as a program of its own.
  Window other(const char* name, const char* title) {
    Window w = XCreateSimpleWindow(d_, root_, 1300, 0, 200, 100, 0, 0, 0);
    XClassHint hint{const_cast<char*>(name), const_cast<char*>(name)};
    XSetClassHint(d_, w, &hint);
    XStoreName(d_, w, title);
    XMapWindow(d_, w);
    XSync(d_, False);
    others_.push_back(w);
    return w;
  }

  // Makes `w` the active window and gives it the keyboard focus.
  void activate(Window w) {
    long v = static_cast<long>(w);
    XChangeProperty(d_, root_, active_, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&v), 1);
    XRaiseWindow(d_, w);
    XSetInputFocus(d_, w, RevertToParent, CurrentTime);
    XSync(d_, False);
  }

  // The visible top-level window titled `title`.
  std::optional<Window> find(const char* title) {
    Window r, p, *children = nullptr;
    unsigned n = 0;
    std::optional<Window> found;
    if (!XQueryTree(d_, root_, &r, &p, &children, &n)) return found;
    for (unsigned i = 0; i < n && !found; ++i) {
      XWindowAttributes a;
      char* name = nullptr;
      if (XGetWindowAttributes(d_, children[i], &a) && a.map_state == IsViewable && XFetchName(d_, children[i], &name) &&
          name) {
        if (std::strcmp(name, title) == 0) found = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
    return found;
  }

  // What a window manager does for the close button: asks the window to close.
  void close(Window w) {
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

  // _NET_WM_ICON: width, height, then ARGB pixels, for each picture.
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

  // The pixels of a window as the screen shows them.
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
  Window root_ = 0;
  Atom active_ = 0, supported_ = 0;
  std::vector<Window> others_;
};

}  // namespace ostrel::testing
