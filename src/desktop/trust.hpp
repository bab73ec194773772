#pragma once
// What stands between the process and observing windows on this machine, for the permission page:
// the backend's own reason for "not trusted", and whether the session is a Wayland one (where only
// programs that run on the X display can be observed, whatever the backend says).
#include <optional>
#include <string_view>

namespace ostrel::desktop {

class Backend;

enum class Untrusted {
  no_display,        // no X display answered at start (none set, or it refused the connection)
  display_lost,      // the X display went away while the process ran
  no_active_window,  // the window manager does not announce _NET_ACTIVE_WINDOW
  not_granted,       // the backend says no without naming a reason
};

// The wire name of a reason: "display", "display_lost", "active_window", "permission".
std::string_view untrusted_name(Untrusted reason);

// Whether the environment names a Wayland session: XDG_SESSION_TYPE is "wayland", or
// WAYLAND_DISPLAY is set and not empty. Null stands for an unset variable.
bool is_wayland_session(const char* xdg_session_type, const char* wayland_display);

struct TrustState {
  std::optional<Untrusted> missing;  // none: windows can be observed
  bool wayland = false;
};

// The state for `backend` (nullptr: none installed) in this process's environment.
TrustState trust_state(Backend* backend);

}  // namespace ostrel::desktop
