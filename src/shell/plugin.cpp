/*
 * Keeps the registered plugins in order of registration, with at most one per name, and looks them
 * up by name.
 */
#include "shell/plugin.hpp"

#include <algorithm>

namespace ostrel::shell {

void PluginList::add(std::unique_ptr<Plugin> plugin) {
  if (!plugin) throw Error("no plugin");
  // Drops an earlier plugin of the same name, so `find` never sees two with one name.
  std::erase_if(plugins_, [&](const auto& p) { return p->name() == plugin->name(); });
  plugins_.push_back(std::move(plugin));
}

Plugin* PluginList::find(std::string_view name) const {
  // Linear search, and `nullptr` when no plugin has the name.
  auto it = std::find_if(plugins_.begin(), plugins_.end(), [&](const auto& p) { return p->name() == name; });
  return it == plugins_.end() ? nullptr : it->get();
}

std::string unsupported_text(std::string_view module, std::string_view command) {
  return "plugin:" + std::string(module) + "|" + std::string(command) + " is not supported here";
}

std::vector<std::string> PluginList::names() const {
  std::vector<std::string> r;
  for (const auto& p : plugins_) r.push_back(p->name());
  return r;
}

}  // namespace ostrel::shell
