#pragma once
// The X11 desktop: the frontmost application from EWMH `_NET_ACTIVE_WINDOW` on the root window,
// focus changes within an application from the same property, titles from `_NET_WM_NAME` /
// `WM_NAME`, identity from `WM_CLASS` / `_GTK_APPLICATION_ID` / `_NET_WM_PID`, idle time from
// the XScreenSaver extension, sleep and wake from logind. Browser tabs cannot be scripted here:
// every scripting object is nil.
//
// Xlib errors never end the process: a property that cannot be read is absent, and a lost
// display ends observation (trust then answers false, idle reads fail, the frontmost application
// is none) while the process goes on. The lost display is tried again each second; when it
// answers, its active window is reported at once. Both are said on standard error.
//
// Nothing in front (no active window, the active window destroyed, a lost display, a window
// manager that stops announcing the active window) is an activation without a frontmost
// application.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "desktop/desktop.hpp"

namespace ostrel::desktop::x11 {

struct Options {
  std::optional<std::string> display_name;       // none: the DISPLAY environment variable
  bool watch_sleep = true;                       // logind's PrepareForSleep
  std::optional<std::string> sleep_bus_address;  // none: the system bus
};

class X11Desktop : public Backend {
 public:
  // Whether the connection to the display was lost (observation has ended).
  virtual bool display_lost() const = 0;
};

// The backend, or nullptr when no display answers.
std::shared_ptr<X11Desktop> make_x11_backend(const Options& options = {});

// For a toolkit that has an X connection of its own in this process (whose I/O error handler
// would end the process at once): `handler` runs, on the thread that met it, when a display that
// is not the backend's is lost, before the toolkit's handler. It gets the display's name and
// may end the process in its own orderly way. Puts the backend's handlers in front (call it
// after the toolkit opened its display).
void on_toolkit_display_lost(std::function<void(const std::string& display)> handler);

}  // namespace ostrel::desktop::x11
