#include <array>
#include <chrono>
#include <exception>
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

// How long ago the user's last input was, when the backend can tell.
std::optional<std::chrono::nanoseconds> time_since_input(desktop::Backend& backend) {
  try {
    return std::chrono::nanoseconds(backend.hid().idle_nanoseconds());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A snapshot stamped with the backend's two clocks, read one right after the other, and with the
// time since the last input.
notification::Window stamped_snapshot(desktop::Backend& backend) {
  notification::Window snapshot;
  snapshot.date_from = snapshot.date_to = backend.clock().now_local();
  snapshot.steady_from = snapshot.steady_to = backend.clock().now_monotonic();
  snapshot.since_input = time_since_input(backend);
  return snapshot;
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

std::string bounded_title(std::string title) {
  if (auto nul = title.find('\0'); nul != std::string::npos) title.resize(nul);
  if (title.size() <= kTitleLimitBytes) return title;
  size_t cut = kTitleLimitBytes;
  // Back off over continuation bytes (10xxxxxx) so no character is split.
  while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) --cut;
  title.resize(cut);
  return title;
}

void send_window(desktop::Backend& backend, const desktop::Element& window) {
  notification::Window snapshot = stamped_snapshot(backend);
  // Each identity slot is locked only while it is copied, never together with the other.
  auto bundle_identifier = copy_slot(BUNDLE_IDENTIFIER());
  auto executable_name = copy_slot(EXECUTABLE_NAME());
  std::optional<std::string> title;
  if (!window.is_null()) {
    auto read = backend.accessibility().title(window);
    if (read.ok()) title = bounded_title(std::move(read.value()));
    snapshot.source = notification::WindowSource{window.id().pid, window.id().window};
  }
  auto url = get_browser_url(backend.scripting(), bundle_identifier);

  snapshot.title = std::move(title);
  snapshot.url = std::move(url);
  snapshot.executable_name = std::move(executable_name);
  snapshot.bundle_identifier = std::move(bundle_identifier);
  notification::CHANNEL().send(std::move(snapshot));
}

void send_placeholder(desktop::Backend& backend) { notification::CHANNEL().send(stamped_snapshot(backend)); }

}  // namespace ostrel::platforms::macos
