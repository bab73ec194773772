#pragma once
// Windows, tray items and the events the shell hands to the program's hooks. Each front-end
// (gtk, headless) subclasses `Window` and `Tray`; the rest of the program holds only these.
//
// Thread affinity: every public method of `Window` and `Tray` may be called from any thread. The
// front-end runs the native work on its main thread (gtk hops there through one helper) and waits
// for it, so callers see the result, never a half-done change.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::shell {

class AppHandle;

struct WindowOptions {
  std::string label;
  std::string url;  // application-relative page, as "index.html"
  std::string title;
  int min_width = 0;  // logical pixels; 0: no limit
  int min_height = 0;
  int width = 0;  // initial size; 0: the front-end's default
  int height = 0;
  bool visible = true;
};

// A snapshot of a window's state, answered by the window plugin's queries.
struct WindowState {
  std::string title;
  bool visible = false;
  bool focused = false;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool resizable = true;
  bool decorated = true;
  int x = 0, y = 0;  // outer position
  int inner_width = 0, inner_height = 0;
  int outer_width = 0, outer_height = 0;
  double scale_factor = 1.0;
  std::string theme = "light";  // "light" or "dark"
};

// An event of one window. A close request is refused when a hook calls `prevent_close`.
struct WindowEvent {
  enum class Kind { CloseRequested, Focused, Unfocused, Destroyed };
  Kind kind;
  bool close_prevented = false;
  void prevent_close() { close_prevented = true; }
};

class Window {
 public:
  explicit Window(std::string label) : label_(std::move(label)) {}
  virtual ~Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return label_; }

  void show() { do_show(); }
  void hide() { do_hide(); }
  void set_focus() { do_set_focus(); }
  void minimize() { do_minimize(); }
  void toggle_maximize() { do_toggle_maximize(); }
  // Starts moving the window with the pointer (the interface's drag region).
  void start_dragging() { do_start_dragging(); }
  WindowState state() { return do_state(); }

 protected:
  virtual void do_show() = 0;
  virtual void do_hide() = 0;
  virtual void do_set_focus() = 0;
  virtual void do_minimize() = 0;
  virtual void do_toggle_maximize() = 0;
  virtual void do_start_dragging() = 0;
  virtual WindowState do_state() = 0;

 private:
  std::string label_;
};

struct MenuItem {
  std::string id;  // empty for a separator
  std::string text;
  bool separator = false;
  bool enabled = true;

  static MenuItem item(std::string id, std::string text) { return {std::move(id), std::move(text), false, true}; }
  static MenuItem separator_item() { return {"", "", true, true}; }
};

// Called on the main thread with the chosen item's id.
using MenuHandler = std::function<void(const AppHandle&, const std::string& item_id)>;

struct TrayOptions {
  std::string id;
  std::string icon_path;  // as configured ("icons/logo.png")
  bool icon_as_template = false;
  bool menu_on_left_click = true;
  std::optional<std::string> title;
  std::optional<std::string> tooltip;
};

class Tray {
 public:
  explicit Tray(TrayOptions options) : options_(std::move(options)) {}
  virtual ~Tray() = default;
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  const std::string& id() const { return options_.id; }
  const TrayOptions& options() const { return options_; }

  // Replaces the menu. Throws `Error` for an item without id or text, or a repeated id.
  void set_menu(std::vector<MenuItem> items, MenuHandler handler);
  const std::vector<MenuItem>& menu() const { return items_; }
  // The front-end calls this on the main thread when the user picks an item. Unknown ids and
  // separators are ignored; answers whether a handler ran.
  bool activate(const AppHandle& app, const std::string& item_id) const;
  // Whether something shows the item to the user, so that its menu can be reached: a panel's
  // tray host on the desktop, or the headless bridge. Main thread.
  bool has_host() const { return do_has_host(); }

 protected:
  virtual void do_set_menu(const std::vector<MenuItem>& items) = 0;
  virtual bool do_has_host() const { return true; }

 private:
  TrayOptions options_;
  std::vector<MenuItem> items_;
  MenuHandler handler_;
};

// An event of the run loop. An exit request is refused when a hook calls `prevent_exit`.
// `Exit` is the last event before the process ends (tray "Quit", a relaunch, SIGTERM/SIGINT).
struct RunEvent {
  enum class Kind { Ready, ExitRequested, Exit };
  Kind kind;
  std::optional<int> code;
  bool exit_prevented = false;
  void prevent_exit() { exit_prevented = true; }
};

}  // namespace ostrel::shell
