#include "desktop/desktop.hpp"

#include <atomic>
#include <mutex>

namespace ostrel::desktop {
namespace {
std::mutex backend_mutex;
std::shared_ptr<Backend> installed;
}  // namespace

Backend* current() {
  std::lock_guard lock(backend_mutex);
  return installed.get();
}

void install(std::shared_ptr<Backend> backend) {
  std::lock_guard lock(backend_mutex);
  installed = std::move(backend);
}

}  // namespace ostrel::desktop
