#pragma once
// Classes of the GTK front-end, shared by its files.
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/gtk/gtk_frontend.hpp"
#include "shell/gtk/handle.hpp"
#include "shell/runtime.hpp"

namespace ostrel::shell::gtk {

class WebWindow : public Window {
 public:
  // Main thread.
  WebWindow(Runtime& runtime, WebKitWebContext* context, const WindowOptions& options, std::string bridge_script);
  ~WebWindow() override;

  WebKitWebView* view() const { return view_; }
  GtkWidget* widget() const { return window_; }
  // Main thread: hands an event to the page when it listens to it.
  void deliver(const Event& event);

 protected:
  void do_show() override;
  void do_hide() override;
  void do_set_focus() override;
  void do_minimize() override;
  void do_toggle_maximize() override;
  void do_start_dragging() override;
  WindowState do_state() override;

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer self);
  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent e, gpointer self);
  void handle_message(const std::string& text);
  void reply(int64_t id, const Reply& reply);

  Runtime& runtime_;
  std::string key_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GdkWindowState window_state_ = GdkWindowState(0);
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class IndicatorTray : public Tray {
 public:
  IndicatorTray(Runtime& runtime, const TrayOptions& options, const std::string& identifier);
  ~IndicatorTray() override;

 protected:
  void do_set_menu(const std::vector<MenuItem>& items) override;

 private:
  Runtime& runtime_;
  Object<AppIndicator> indicator_;
  GtkWidget* menu_ = nullptr;
};

std::shared_ptr<FileDialogs> make_file_dialogs();

}  // namespace ostrel::shell::gtk
