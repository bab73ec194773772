#include "desktop/trust.hpp"

#include <cstdlib>
#include <cstring>

#include "desktop/desktop.hpp"

namespace ostrel::desktop {

std::string_view untrusted_name(Untrusted reason) {
  switch (reason) {
    case Untrusted::no_display: return "display";
    case Untrusted::display_lost: return "display_lost";
    case Untrusted::no_active_window: return "active_window";
    case Untrusted::not_granted: return "permission";
  }
  return "permission";
}

bool is_wayland_session(const char* xdg_session_type, const char* wayland_display) {
  if (xdg_session_type && std::strcmp(xdg_session_type, "wayland") == 0) return true;
  return wayland_display && *wayland_display != '\0';
}

TrustState trust_state(Backend* backend) {
  TrustState state;
  state.wayland = is_wayland_session(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY"));
  state.missing = backend ? backend->untrusted_reason() : Untrusted::no_display;
  return state;
}

}  // namespace ostrel::desktop
