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

// A GTK window holding one web view. Hiding the window keeps the view and its page: the page's
// document is hidden then (the engine says so to its scripts, which stop drawing and catch up once
// shown). Showing the window again shows the dashboard once it has handled what was sent to it
// before the show ("Open Dashboard" asks it for today's figures): the window is mapped when the
// page has answered the commands those events made it send, or after at most 0.5 s, so that it
// does not appear with an old day's picture first. Any other page is loaded anew, and the window
// mapped once the new document has replaced the old. A page whose web process has ended is built
// anew on the page it showed.
class WebWindow : public Window {
 public:
  // Main thread.
  WebWindow(Runtime& runtime, WebContextSource contexts, const WindowOptions& options, std::string bridge_script);
  ~WebWindow() override;

  // The current view; null before the window was first shown.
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
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  // Main thread. A view with a bridge of its own (a fresh key), loading `page_`.
  void build_view();
  // Main thread. Lets the view and its web process go.
  void release_view();
  // Main thread. Maps the hidden window once its page has caught up (see the class comment).
  void show_when_current();
  // Main thread. Maps the window now if it waits for its page and the page has caught up.
  void show_if_current();
  void map_window();
  // Main thread. Runs `script` in the page, then `then` on this window if the view still exists.
  void run_then(const std::string& script, void (WebWindow::*then)());
  void reply_ran();
  void probe_ran();
  void handle_message(const std::string& text);
  void reply(int64_t id, const Reply& reply);

  Runtime& runtime_;
  WebContextSource contexts_;
  std::string bridge_script_;  // with its configuration slot still open
  std::string page_;           // the URL a new view starts on: the last own page shown
  std::string key_;
  GtkWidget* window_ = nullptr;
  WebContext context_;
  WebKitWebView* view_ = nullptr;
  Object<WebKitUserContentManager> content_;
  GdkWindowState window_state_ = GdkWindowState(0);
  guint release_memory_ = 0;  // the pending hand-back of what the toolkit left, once hidden
  bool page_lost_ = false;    // the view's web process ended
  // Commands of the page not yet answered, or whose answer the page has not yet run.
  int unsettled_ = 0;
  // While the window waits to be mapped: whether the probe sent after the events that came
  // before the show has run, whether the focus was asked meanwhile, and the bound of the wait.
  bool waiting_ = false;
  bool probed_ = false;
  bool reloading_ = false;  // the page shown is loaded anew: mapped once the new document is in
  bool focus_when_mapped_ = false;
  guint wait_limit_ = 0;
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
