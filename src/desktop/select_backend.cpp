#include "desktop/desktop.hpp"
#include "desktop/scripted/scripted_backend.hpp"
#include "desktop/x11/x11_backend.hpp"

namespace ostrel::desktop {

std::shared_ptr<Backend> select_backend(bool scripted_requested) {
  if (scripted_requested) return std::make_shared<ScriptedBackend>();
  return x11::make_x11_backend();
}

}  // namespace ostrel::desktop
