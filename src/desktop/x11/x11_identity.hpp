#pragma once
// The rules that turn what a window carries (WM_CLASS, _GTK_APPLICATION_ID, _NET_WM_PID and
// its title bytes) into the workspace's terms. Pure functions, free of Xlib.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/workspace.hpp"

namespace ostrel::desktop::x11 {

struct WindowIdentity {
  std::optional<std::string> res_name;   // WM_CLASS instance part
  std::optional<std::string> res_class;  // WM_CLASS class part
  std::optional<std::string> gtk_application_id;
  std::optional<int64_t> pid;  // _NET_WM_PID
};

// Windows without a process id count as an application of their own; their key lies above
// every possible process id.
inline constexpr int64_t kSyntheticApplicationBase = int64_t{1} << 32;

// The application key of a window: its process id, or a key of its own without one.
int64_t application_key(const WindowIdentity& identity, uint64_t window);

// The application a window belongs to. Bundle identifier: _GTK_APPLICATION_ID, else the
// WM_CLASS instance, else its class; name: the WM_CLASS class, else its instance. Windows of
// the process `own_pid` carry the program's own bundle identifier.
RunningApplication application_of(const WindowIdentity& identity, uint64_t window, int64_t own_pid);

// WM_CLASS bytes: "instance\0class\0".
void parse_wm_class(std::string_view bytes, WindowIdentity& identity);

// Valid UTF-8 as it stands; each byte of an invalid sequence becomes U+FFFD.
std::string sanitize_utf8(std::string_view bytes);
// ISO 8859-1 (the STRING type of X properties) to UTF-8.
std::string latin1_to_utf8(std::string_view bytes);

// A window's title from its decoded _NET_WM_NAME and WM_NAME (nothing where a property is absent
// or unreadable): _NET_WM_NAME when it has text, else WM_NAME, else an empty _NET_WM_NAME.
std::optional<std::string> choose_title(std::optional<std::string> net_wm_name, std::optional<std::string> wm_name);

}  // namespace ostrel::desktop::x11
