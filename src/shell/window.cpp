/*
 * Checks a tray menu before the front-end shows it, and sends the user's picks to that menu's
 * handler.
 */
#include "shell/window.hpp"

#include <set>

#include "shell/services.hpp"

namespace ostrel::shell {

void Tray::set_menu(std::vector<MenuItem> items, MenuHandler handler) {
  std::set<std::string> ids;
  for (const auto& item : items) {
    if (item.separator) continue;
    if (item.id.empty() || item.text.empty()) throw Error("a menu item needs an id and a text");
    if (!ids.insert(item.id).second) throw Error("menu item id used twice: " + item.id);
  }
  // The native menu is built before items_ and handler_ change, so if do_set_menu throws, the old
  // menu stays in place.
  do_set_menu(items);
  items_ = std::move(items);
  handler_ = std::move(handler);
}

bool Tray::activate(const AppHandle& app, const std::string& item_id) const {
  if (!handler_) return false;
  for (const auto& item : items_) {
    // A disabled item runs no handler and answers false.
    if (!item.separator && item.id == item_id && item.enabled) {
      handler_(app, item_id);
      return true;
    }
  }
  return false;
}

}  // namespace ostrel::shell
