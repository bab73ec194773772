// The modules that the shell serves itself: "app" (name and versions), "event" (subscriptions and
// emission from pages), "window" (the state queries and the few actions that are granted), and the
// granted modules that pages cannot drive here (menus, paths and tray items belong to the program
// itself), whose every command answers that it is not supported.
#include <functional>
#include <map>

#include "shell/plugins/command_plugin.hpp"
#include "shell/runtime.hpp"

namespace ostrel::shell {
namespace {

using json = nlohmann::json;
using plugins::Command;
using plugins::CommandPlugin;
using plugins::text_arg;

// A module with a fixed table of commands answered on the delivering thread; a thrown error answers
// as the failure text.
std::unique_ptr<Plugin> table_module(std::string name, std::map<std::string, Command> commands) {
  auto module = std::make_unique<CommandPlugin>(std::move(name));
  for (auto& [command, run] : commands) module->command(command, std::move(run));
  return module;
}

// The window a call is about: the "label" argument when given, else the caller's own window.
std::shared_ptr<Window> target_window(const Invocation& call) {
  std::string label = plugins::optional_text_arg(call.args, "label").value_or(call.caller.window_label);
  auto w = call.app.window(label);
  if (!w) throw Error("window not found: " + label);
  return w;
}

Command query(std::function<json(const WindowState&)> f) {
  return [f = std::move(f)](Invocation& call) { return f(target_window(call)->state()); };
}

Command action(std::function<void(Window&)> f) {
  return [f = std::move(f)](Invocation& call) {
    f(*target_window(call));
    return json(nullptr);
  };
}

// Reached only by the commands that the permission table grants.
class UnsupportedModule : public Plugin {
 public:
  using Plugin::Plugin;
  bool invoke(Invocation& call) override {
    call.resolve(Reply::failure(unsupported_text(name(), call.command)));
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_unsupported_module(std::string name) {
  return std::make_unique<UnsupportedModule>(std::move(name));
}

std::unique_ptr<Plugin> make_app_module() {
  return table_module("app", std::map<std::string, Command>{
                                 {"name", [](Invocation& c) { return json(c.app.package_info().name); }},
                                 {"version", [](Invocation& c) { return json(c.app.package_info().version); }},
                                 // The shell is built with the program, so it carries the program's version.
                                 {"shell_version", [](Invocation& c) { return json(c.app.package_info().version); }},
                             });
}

std::unique_ptr<Plugin> make_event_module() {
  auto hub = [](Invocation& c) -> EventHub& { return c.app.runtime().events(); };
  auto emit = [hub](Invocation& c) {
    json payload = c.args.is_object() && c.args.contains("payload") ? c.args["payload"] : json(nullptr);
    hub(c).emit(text_arg(c, "event"), payload);
    return json(nullptr);
  };
  return table_module(
      "event",
      std::map<std::string, Command>{
          {"listen", [hub](Invocation& c) { return json(hub(c).listen(c.caller.window_label, text_arg(c, "event"))); }},
          {"unlisten",
           [hub](Invocation& c) {
             // Older pages send "id"; the rejection names the current key.
             auto args = plugins::args_of(c);
             const json* id = args.find("eventId");
             if (!id) id = args.find("id");
             if (!id || !id->is_number_integer()) args.reject("eventId", "expected an integer");
             hub(c).unlisten(id->get<int64_t>());
             return json(nullptr);
           }},
          {"emit", emit},
          {"emit_to", emit},
      });
}

std::unique_ptr<Plugin> make_window_module() {
  auto size = [](int w, int h) { return json{{"width", w}, {"height", h}}; };
  auto position = [](int x, int y) { return json{{"x", x}, {"y", y}}; };
  return table_module(
      "window", std::map<std::string, Command>{
                    {"is_visible", query([](const WindowState& s) { return json(s.visible); })},
                    {"is_focused", query([](const WindowState& s) { return json(s.focused); })},
                    {"is_maximized", query([](const WindowState& s) { return json(s.maximized); })},
                    {"is_minimized", query([](const WindowState& s) { return json(s.minimized); })},
                    {"is_fullscreen", query([](const WindowState& s) { return json(s.fullscreen); })},
                    {"is_resizable", query([](const WindowState& s) { return json(s.resizable); })},
                    {"is_decorated", query([](const WindowState& s) { return json(s.decorated); })},
                    {"is_closable", query([](const WindowState&) { return json(true); })},
                    {"is_maximizable", query([](const WindowState& s) { return json(s.resizable); })},
                    {"is_minimizable", query([](const WindowState&) { return json(true); })},
                    {"title", query([](const WindowState& s) { return json(s.title); })},
                    {"theme", query([](const WindowState& s) { return json(s.theme); })},
                    {"scale_factor", query([](const WindowState& s) { return json(s.scale_factor); })},
                    {"inner_size", query([size](const WindowState& s) { return size(s.inner_width, s.inner_height); })},
                    {"outer_size", query([size](const WindowState& s) { return size(s.outer_width, s.outer_height); })},
                    {"inner_position", query([position](const WindowState& s) { return position(s.x, s.y); })},
                    {"outer_position", query([position](const WindowState& s) { return position(s.x, s.y); })},
                    // Monitors are not tracked by our front-ends: no monitor is known.
                    {"current_monitor", [](Invocation&) { return json(nullptr); }},
                    {"primary_monitor", [](Invocation&) { return json(nullptr); }},
                    {"monitor_from_point", [](Invocation&) { return json(nullptr); }},
                    {"available_monitors", [](Invocation&) { return json::array(); }},
                    {"cursor_position", [position](Invocation&) { return position(0, 0); }},
                    {"get_all_windows",
                     [](Invocation& c) {
                       json labels = json::array();
                       for (auto& w : c.app.runtime().windows()) labels.push_back(w->label());
                       return labels;
                     }},
                    {"hide", action([](Window& w) { w.hide(); })},
                    {"minimize", action([](Window& w) { w.minimize(); })},
                    {"start_dragging", action([](Window& w) { w.start_dragging(); })},
                    {"internal_toggle_maximize", action([](Window& w) { w.toggle_maximize(); })},
                });
}

}  // namespace ostrel::shell
