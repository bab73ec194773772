#include <cstring>
#include <memory>
#include <utility>

#include "base/bounded_json.hpp"
#include "shell/gtk/compat.hpp"
#include "shell/gtk/idle_memory.hpp"
#include "shell/gtk/internal.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/secrets.hpp"

namespace ostrel::shell::gtk {
namespace {

using json = nlohmann::json;

// JSON text placed in a script: also escape what could end a script element or a line.
template <class Json>
std::string script_json(const Json& j) {
  std::string s = j.dump(-1, ' ', true, Json::error_handler_t::replace);
  std::string out;
  for (char c : s) {
    if (c == '<') out += "\\u003c";
    else out += c;
  }
  return out;
}

// How long after it was hidden a window hands back what its showing left in this process.
constexpr guint kReleaseMemoryAfter = 5;
// The longest a window that is asked to show waits for its page to catch up before it is mapped.
constexpr guint kCatchUpLimitMs = 500;

// The manager keeps a reference of its own to each script it is given.
using UserScript = CHandle<WebKitUserScript, webkit_user_script_unref>;

// Where the bridge script takes its configuration (the window's key and the OS name).
constexpr const char* kConfigSlot = "__OSTREL_CONFIG__";

}  // namespace

namespace {

// The dashboard is the site's root.
bool is_dashboard(const char* uri) {
  static const std::string root = std::string(kOrigin) + "/";
  return uri && std::strncmp(uri, root.c_str(), root.size()) == 0 &&
         (uri[root.size()] == '\0' || uri[root.size()] == '?' || uri[root.size()] == '#');
}

}  // namespace

bool is_own_page(const char* uri) {
  static const std::string prefix = std::string(kOrigin) + "/";
  return uri && std::strncmp(uri, prefix.c_str(), prefix.size()) == 0;
}

WebWindow::WebWindow(Runtime& runtime, WebContextSource contexts, const WindowOptions& options,
                     std::string bridge_script)
    : Window(options.label),
      runtime_(runtime),
      contexts_(std::move(contexts)),
      bridge_script_(std::move(bridge_script)) {
  if (bridge_script_.rfind(kConfigSlot) == std::string::npos)
    throw Error("the bridge script has no configuration slot");
  // The entry page opens as the site's root: the interface's client-side router knows "/" and
  // the route paths, not the file names (the serving rules answer "/" with "index.html").
  std::string page = options.url;
  if (page == "index.html") page.clear();
  else if (page.size() > 11 && page.ends_with("/index.html")) page.resize(page.size() - 10);
  page_ = std::string(kOrigin) + "/" + page;

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), options.title.empty() ? "Ostrel" : options.title.c_str());
  if (const auto& icon = runtime_.context().window_icon) {
    // The pixels stay in the program's constant data; the picture only borrows them.
    Object<GdkPixbuf> picture(gdk_pixbuf_new_from_data(reinterpret_cast<const guchar*>(icon->rgba.data()),
                                                       GDK_COLORSPACE_RGB, TRUE, 8, icon->width, icon->height,
                                                       icon->width * 4, nullptr, nullptr));
    gtk_window_set_icon(GTK_WINDOW(window_), picture.get());
  }
  if (options.min_width > 0 || options.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = options.min_width;
    hints.min_height = options.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_default_size(GTK_WINDOW(window_), std::max(options.width, options.min_width),
                              std::max(options.height, options.min_height));
  g_signal_connect(window_, "delete-event", G_CALLBACK(&WebWindow::on_delete), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(&WebWindow::on_window_state), this);
  if (options.visible) {
    build_view();
    gtk_widget_show_all(window_);
  }
}

WebWindow::~WebWindow() {
  if (wait_limit_) g_source_remove(wait_limit_);
  release_view();
  if (release_memory_) g_source_remove(release_memory_);
  if (window_) gtk_widget_destroy(window_);
}

void WebWindow::build_view() {
  if (view_) return;
  key_ = random_secret(16);
  alive_ = std::make_shared<bool>(true);
  unsettled_ = 0;
  page_lost_ = false;
  content_.reset(webkit_user_content_manager_new());
  // The bridge goes into the top frame of our own pages only: a remote page or a frame inside a
  // page never gets the key, so the messages it may post are dropped.
  std::string script = bridge_script_;
  script.replace(script.rfind(kConfigSlot), std::strlen(kConfigSlot),
                 script_json(json{{"key", key_}, {"osType", "linux"}}));
  const char* allow[] = {"ostrel://localhost/*", nullptr};
  UserScript user_script(webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
  webkit_user_content_manager_add_script(content_.get(), user_script.get());
  g_signal_connect(content_.get(), "script-message-received::ostrel", G_CALLBACK(&WebWindow::on_message), this);
  webkit_user_content_manager_register_script_message_handler(content_.get(), "ostrel");

  context_ = contexts_();
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                       content_.get(), nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebWindow::on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&WebWindow::on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&WebWindow::on_web_process_terminated), this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  webkit_web_view_load_uri(view_, page_.c_str());
}

void WebWindow::release_view() {
  if (!view_) return;
  *alive_ = false;
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(content_.get(), this);
  webkit_user_content_manager_unregister_script_message_handler(content_.get(), "ostrel");
  // The window holds the view's only reference: destroying it closes the page and its process.
  gtk_widget_destroy(GTK_WIDGET(view_));
  view_ = nullptr;
  content_.reset();
  context_.reset();
  // The page is gone, and with it its subscriptions; the next one subscribes afresh.
  runtime_.events().forget_window(label());
}

void WebWindow::show_when_current() {
  if (waiting_) return;
  waiting_ = true;
  probed_ = false;
  // Only the dashboard follows new data by itself (it asks for its figures again on "updateData",
  // which "Open Dashboard" sends): another page is loaded anew, and the window is mapped once the
  // new document has replaced the old one.
  reloading_ = !is_dashboard(webkit_web_view_get_uri(view_));
  if (reloading_) {
    webkit_web_view_reload(view_);
  } else {
    // Events sent before the show are already queued for the page (see `deliver`): the probe goes
    // after them, so by the time it has run the page has posted every command they made it send.
    std::weak_ptr<bool> alive = alive_;
    MainThread::post([this, alive] {
      if (auto a = alive.lock(); a && *a && waiting_) run_then("0", &WebWindow::probe_ran);
    });
  }
  wait_limit_ = g_timeout_add(
      kCatchUpLimitMs,
      +[](gpointer p) -> gboolean {
        auto* self = static_cast<WebWindow*>(p);
        self->wait_limit_ = 0;
        self->map_window();
        return G_SOURCE_REMOVE;
      },
      this);
}

void WebWindow::probe_ran() {
  probed_ = true;
  show_if_current();
}

void WebWindow::reply_ran() {
  if (unsettled_ > 0) --unsettled_;
  show_if_current();
}

void WebWindow::show_if_current() {
  if (waiting_ && probed_ && unsettled_ == 0) map_window();
}

void WebWindow::map_window() {
  if (wait_limit_) g_source_remove(std::exchange(wait_limit_, 0));
  waiting_ = false;
  gtk_widget_show_all(window_);
  if (std::exchange(focus_when_mapped_, false)) gtk_window_present(GTK_WINDOW(window_));
}

void WebWindow::run_then(const std::string& script, void (WebWindow::*then)()) {
  struct Ran {
    WebWindow* window;
    std::weak_ptr<bool> alive;
    void (WebWindow::*then)();
  };
  auto* ran = new Ran{this, alive_, then};
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), -1, nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer p) {
        std::unique_ptr<Ran> ran(static_cast<Ran*>(p));
        GError* failure = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &failure);
        ErrorPtr error(failure);
        if (value) g_object_unref(value);
        // An answer the page refused to run (a page gone meanwhile) has settled as well.
        if (auto a = ran->alive.lock(); a && *a) (ran->window->*ran->then)();
      },
      ran);
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer p) {
  auto* self = static_cast<WebWindow*>(p);
  WindowEvent event{WindowEvent::Kind::CloseRequested};
  self->runtime_.guarded([&] { self->runtime_.window_event(*self, event); });
  return event.close_prevented ? TRUE : FALSE;
}

gboolean WebWindow::on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer p) {
  static_cast<WebWindow*>(p)->window_state_ = e->new_window_state;
  return FALSE;
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(d);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  // The window shows our own pages only; links out go through the `open_url` command, which opens
  // them in the user's browser. New windows are never opened.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (is_own_page(uri) || (uri && std::strcmp(uri, "about:blank") == 0))) {
    webkit_policy_decision_use(d);
  } else {
    webkit_policy_decision_ignore(d);
  }
  return TRUE;
}

void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer p) {
  // The page is gone with its process; the next show builds it anew.
  static_cast<WebWindow*>(p)->page_lost_ = true;
}

void WebWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent e, gpointer p) {
  if (e != WEBKIT_LOAD_COMMITTED) return;
  auto* self = static_cast<WebWindow*>(p);
  // The page a view built anew starts on.
  if (const char* uri = webkit_web_view_get_uri(view); is_own_page(uri)) self->page_ = uri;
  // A new document has none of the old one's subscriptions.
  self->runtime_.events().forget_window(self->label());
  if (self->waiting_ && std::exchange(self->reloading_, false)) self->map_window();
}

void WebWindow::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer p) {
  auto* self = static_cast<WebWindow*>(p);
  JSCValue* value = compat::message_value(result);
  if (!jsc_value_is_string(value)) return;
  Owned<char> text(jsc_value_to_string(value));
  self->runtime_.guarded([&] { self->handle_message(text.get()); });
}

void WebWindow::handle_message(const std::string& text) {
  // The envelope adds one level around the arguments.
  bool too_deep = false;
  json message = parse_json_pruned(text, kMaxJsonDepth + 1, too_deep);
  if (!message.is_object() || !message.contains("key") || !message["key"].is_string() ||
      !same_secret(message["key"].get<std::string>(), key_) || !message.contains("id") ||
      !message["id"].is_number_integer() || !message.contains("cmd") || !message["cmd"].is_string()) {
    return;  // not from our bridge script: dropped without an answer
  }
  int64_t id = message["id"].get<int64_t>();
  std::weak_ptr<bool> alive = alive_;
  ++unsettled_;
  if (too_deep) {
    MainThread::post([this, alive, id] {
      if (auto a = alive.lock(); a && *a) {
        reply(id, Reply::failure("invalid arguments: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"));
      }
    });
    return;
  }
  json args = message.contains("args") ? message["args"] : json::object();
  Caller caller{label(), is_own_page(webkit_web_view_get_uri(view_))};
  runtime_.invoke(caller, message["cmd"].get<std::string>(), std::move(args), [this, alive, id](Reply r) {
    // Always queued: an answer never runs inside the call that asked for it.
    MainThread::post([this, alive, id, r = std::move(r)] {
      if (auto a = alive.lock(); a && *a) reply(id, r);
    });
  });
}

void WebWindow::reply(int64_t id, const Reply& r) {
  if (!view_) return;
  std::string script = "window.__OSTREL__&&window.__OSTREL__.__reply(" +
                       script_json(nlohmann::ordered_json{{"id", id}, {"ok", r.ok}, {"value", r.value}}) + ")";
  run_then(script, &WebWindow::reply_ran);
}

void WebWindow::deliver(const Event& event) {
  if (!view_ || !runtime_.events().has_listener(label(), event.name)) return;
  std::string script = "window.__OSTREL__&&window.__OSTREL__.__deliver(" +
                       script_json(json{{"event", event.name}, {"payload", event.payload}}) + ")";
  compat::run_script(view_, script.c_str());
}

void WebWindow::do_show() {
  MainThread::call([this] {
    if (release_memory_) g_source_remove(std::exchange(release_memory_, 0));
    if (page_lost_) release_view();
    if (!view_) {
      build_view();
      gtk_widget_show_all(window_);
    } else if (!gtk_widget_get_visible(window_)) {
      show_when_current();
    }
  });
}

void WebWindow::do_hide() {
  MainThread::call([this] {
    if (wait_limit_) g_source_remove(std::exchange(wait_limit_, 0));
    waiting_ = focus_when_mapped_ = reloading_ = false;
    gtk_widget_hide(window_);
    // The page stays, hidden. A while later, what showing it left in this process goes.
    if (release_memory_) return;
    release_memory_ = g_timeout_add_seconds(
        kReleaseMemoryAfter,
        +[](gpointer p) -> gboolean {
          static_cast<WebWindow*>(p)->release_memory_ = 0;
          release_idle_memory();
          return G_SOURCE_REMOVE;
        },
        this);
  });
}

void WebWindow::do_set_focus() {
  MainThread::call([this] {
    // Presenting maps a hidden window: a window waiting for its page takes the focus once mapped.
    if (waiting_) focus_when_mapped_ = true;
    else gtk_window_present(GTK_WINDOW(window_));
  });
}

void WebWindow::do_minimize() {
  MainThread::call([this] { gtk_window_iconify(GTK_WINDOW(window_)); });
}

void WebWindow::do_toggle_maximize() {
  MainThread::call([this] {
    if (gtk_window_is_maximized(GTK_WINDOW(window_))) gtk_window_unmaximize(GTK_WINDOW(window_));
    else gtk_window_maximize(GTK_WINDOW(window_));
  });
}

void WebWindow::do_start_dragging() {
  MainThread::call([this] {
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
  });
}

WindowState WebWindow::do_state() {
  return MainThread::call([this] {
    WindowState s;
    GtkWindow* w = GTK_WINDOW(window_);
    s.title = gtk_window_get_title(w) ? gtk_window_get_title(w) : "";
    s.visible = waiting_ || gtk_widget_get_visible(window_);
    s.focused = gtk_window_is_active(w);
    s.maximized = gtk_window_is_maximized(w);
    s.minimized = (window_state_ & GDK_WINDOW_STATE_ICONIFIED) != 0;
    s.fullscreen = (window_state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    s.resizable = gtk_window_get_resizable(w);
    s.decorated = gtk_window_get_decorated(w);
    gtk_window_get_position(w, &s.x, &s.y);
    gtk_window_get_size(w, &s.inner_width, &s.inner_height);
    s.outer_width = s.inner_width;
    s.outer_height = s.inner_height;
    if (GdkWindow* gw = gtk_widget_get_window(window_)) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gw, &frame);
      s.outer_width = frame.width;
      s.outer_height = frame.height;
    }
    s.scale_factor = gtk_widget_get_scale_factor(window_);
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    s.theme = dark ? "dark" : "light";
    return s;
  });
}

}  // namespace ostrel::shell::gtk
