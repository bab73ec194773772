#include <array>
#include <utility>

#include "notification/notification.hpp"
#include "platforms/macos/window_observer.hpp"

namespace ostrel::platforms::macos {
namespace {

// The browsers whose active tab URL is read, by exact, case-sensitive bundle identifier.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kBrowsers{{
    {"com.apple.Safari", "currentTab"},
    {"com.google.Chrome", "activeTab"},
    {"com.brave.Browser", "activeTab"},
    {"com.vivaldi.Vivaldi", "activeTab"},
    {"org.chromium.Thorium", "activeTab"},
    {"org.chromium.Chromium", "activeTab"},
    {"com.operasoftware.Opera", "activeTab"},
    {"company.thebrowser.Browser", "activeTab"},
}};

std::optional<std::string> copy_slot(Mutex<std::optional<std::string>>& slot) {
  auto guard = slot.lock();
  return *guard;
}

}  // namespace

Mutex<std::optional<std::string>>& BUNDLE_IDENTIFIER() {
  static Mutex<std::optional<std::string>> slot;
  return slot;
}

Mutex<std::optional<std::string>>& EXECUTABLE_NAME() {
  static Mutex<std::optional<std::string>> slot;
  return slot;
}

std::optional<std::string> browser_tab_property(std::string_view bundle_identifier) {
  for (const auto& [id, property] : kBrowsers)
    if (id == bundle_identifier) return std::string(property);
  return std::nullopt;
}

std::optional<std::string> get_browser_url(desktop::Scripting& scripting,
                                           const std::optional<std::string>& bundle_identifier) {
  if (!bundle_identifier) return std::nullopt;
  auto tab_property = browser_tab_property(*bundle_identifier);
  if (!tab_property) return std::nullopt;
  // Any nil on the walk from the application to the tab's URL means no URL.
  auto app = scripting.application_with_bundle_identifier(*bundle_identifier);
  if (!app) return std::nullopt;
  auto windows = app->get("windows");
  if (!windows) return std::nullopt;
  auto first = windows->get("firstObject");
  if (!first) return std::nullopt;
  auto tab = first->get(*tab_property);
  if (!tab) return std::nullopt;
  auto url = tab->get("URL");
  if (!url) return std::nullopt;
  return url->string_value();
}

void send_window(desktop::Backend& backend, const desktop::Element& window) {
  auto now = backend.clock().now_local();
  // Each identity slot is locked only while it is copied, never together with the other.
  auto bundle_identifier = copy_slot(BUNDLE_IDENTIFIER());
  auto executable_name = copy_slot(EXECUTABLE_NAME());
  std::optional<std::string> title;
  if (!window.is_null()) {
    auto read = backend.accessibility().title(window);
    if (read.ok()) title = std::move(read.value());
  }
  auto url = get_browser_url(backend.scripting(), bundle_identifier);

  notification::Window snapshot;
  snapshot.title = std::move(title);
  snapshot.url = std::move(url);
  snapshot.executable_name = std::move(executable_name);
  snapshot.bundle_identifier = std::move(bundle_identifier);
  snapshot.date_from = now;
  snapshot.date_to = now;
  snapshot.seconds = 0;
  notification::CHANNEL().send(std::move(snapshot));
}

}  // namespace ostrel::platforms::macos
