// The modules that the shell serves itself: "app" (name and versions), "event" (subscriptions and
// emission from pages), "window" (the state queries and the few actions that are granted), and the
// granted modules that pages cannot drive here (menus, paths and tray items belong to the program
// itself), whose every command answers that it is not supported.
#include <functional>
#include <map>

#include "shell/runtime.hpp"

namespace ostrel::shell {
namespace {

using json = nlohmann::json;
using Command = std::function<json(Invocation&)>;

// A module with a fixed table of synchronous commands; a thrown error answers as the failure text.
class TableModule : public Plugin {
 public:
  TableModule(std::string name, std::map<std::string, Command> commands)
      : Plugin(std::move(name)), commands_(std::move(commands)) {}

  bool invoke(Invocation& call) override {
    auto it = commands_.find(call.command);
    if (it == commands_.end()) return false;
    try {
      call.resolve(Reply::success(it->second(call)));
    } catch (const std::exception& e) {
      call.resolve(Reply::failure(e.what()));
    }
    return true;
  }

 private:
  std::map<std::string, Command> commands_;
};

std::string text_arg(const Invocation& call, const char* key) {
  if (!call.args.is_object() || !call.args.contains(key) || !call.args[key].is_string()) {
    throw Error(std::string("invalid args `") + key + "` for command `" + call.command + "`: expected a string");
  }
  return call.args[key].get<std::string>();
}

// The window a call is about: the "label" argument when given, else the caller's own window.
std::shared_ptr<Window> target_window(const Invocation& call) {
  std::string label = call.caller.window_label;
  if (call.args.is_object() && call.args.contains("label") && call.args["label"].is_string()) {
    label = call.args["label"].get<std::string>();
  }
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
  return std::make_unique<TableModule>(
      "app", std::map<std::string, Command>{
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
  return std::make_unique<TableModule>(
      "event", std::map<std::string, Command>{
                   {"listen", [hub](Invocation& c) { return json(hub(c).listen(c.caller.window_label, text_arg(c, "event"))); }},
                   {"unlisten",
                    [hub](Invocation& c) {
                      const char* key = c.args.is_object() && c.args.contains("eventId") ? "eventId" : "id";
                      if (!c.args.is_object() || !c.args.contains(key) || !c.args[key].is_number_integer()) {
                        throw Error("invalid args `eventId` for command `unlisten`: expected an integer");
                      }
                      hub(c).unlisten(c.args[key].get<int64_t>());
                      return json(nullptr);
                    }},
                   {"emit", emit},
                   {"emit_to", emit},
               });
}

std::unique_ptr<Plugin> make_window_module() {
  auto size = [](int w, int h) { return json{{"width", w}, {"height", h}}; };
  auto position = [](int x, int y) { return json{{"x", x}, {"y", y}}; };
  return std::make_unique<TableModule>(
      "window",
      std::map<std::string, Command>{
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
