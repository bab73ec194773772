#pragma once
// Classes of the GTK front-end, shared by its files.
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/gtk/gtk_frontend.hpp"
#include "shell/gtk/handle.hpp"
#include "shell/runtime.hpp"

namespace ostrel::shell::gtk {

// The web view's context (and with it the network process), shared by the views that exist;
// made when the first view needs it and released with the last.
using WebContext = std::shared_ptr<WebKitWebContext>;
using WebContextSource = std::function<WebContext()>;

// A GTK window holding a web view while it is shown. Hiding the window releases the view and its
// web process; showing it builds a new view on the page the old one showed, which loads its data
// afresh. While the window is hidden, a spare view without a page keeps a fresh web process (and
// the context's network process) started, so that showing the window does not wait for them: the
// new view is made in the spare's process.
class WebWindow : public Window {
 public:
  // Main thread.
  WebWindow(Runtime& runtime, WebContextSource contexts, const WindowOptions& options, std::string bridge_script);
  ~WebWindow() override;

  // The current view; null while the window is hidden.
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
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent e, gpointer self);
  // Main thread. A view with a bridge of its own (a fresh key), loading `page_`.
  void build_view();
  // Main thread. Remembers the page shown, then lets the view and its processes go.
  void release_view();
  // Main thread. Starts the spare view's web process, unless there is a view or a spare.
  void start_spare();
  void drop_spare();
  void handle_message(const std::string& text);
  void reply(int64_t id, const Reply& reply);

  Runtime& runtime_;
  WebContextSource contexts_;
  std::string bridge_script_;  // with its configuration slot still open
  std::string page_;           // the URL a new view starts on
  std::string key_;
  GtkWidget* window_ = nullptr;
  WebContext context_;
  WebKitWebView* view_ = nullptr;
  Object<WebKitUserContentManager> content_;
  WebContext spare_context_;
  WebKitWebView* spare_ = nullptr;  // held by a reference of its own, in no window
  GdkWindowState window_state_ = GdkWindowState(0);
  guint release_memory_ = 0;  // the pending hand-back of a released view's memory, then the spare
  // One per view: answers for a released view's page are dropped.
  std::shared_ptr<bool> alive_;
};

// The tray item: a status-notifier item for the panel's tray host on the session bus; where no
// host is registered there, the indicator library shows it as an icon in an XEmbed notification
// area instead, when the desktop has one.
class IndicatorTray : public Tray {
 public:
  // Throws `Error` without a picture or when it cannot be written for the panel.
  IndicatorTray(Runtime& runtime, const TrayOptions& options, const std::string& identifier,
                const std::optional<Icon>& picture);
  ~IndicatorTray() override;

 protected:
  void do_set_menu(const std::vector<MenuItem>& items) override;
  // A host took the item, or a notification area embeds the stand-in icon.
  bool do_has_host() const override;

 private:
  static void on_connection_changed(AppIndicator*, gboolean connected, gpointer self);

  Runtime& runtime_;
  Object<AppIndicator> indicator_;
  GtkWidget* menu_ = nullptr;
  bool connected_ = false;
};

std::shared_ptr<FileDialogs> make_file_dialogs();

}  // namespace ostrel::shell::gtk
