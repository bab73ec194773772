#include "shell/gtk/gtk_frontend.hpp"

#include <iostream>
#include <span>
#include <string_view>

#include "base/own_files.hpp"
#include "desktop/x11/x11_backend.hpp"
#include "shell/gtk/internal.hpp"
#include "shell/gtk/main_thread.hpp"

namespace ostrel::embedded {
std::span<const File> shell_scripts();  // src/shell/gtk/scripts, embedded at build time
}

namespace ostrel::shell::gtk {
namespace {

std::string bridge_script() {
  for (const auto& f : embedded::shell_scripts()) {
    if (f.path == "bridge.js") return std::string(f.bytes);
  }
  throw Error("the bridge script is not embedded");
}

class GtkFrontend : public Frontend {
 public:
  GtkFrontend() {
    // The web engine's memory-pressure monitor is a thread of this process that reads the
    // system's memory figures every few seconds from the first web view to the end of the
    // process, while the window sits closed in the tray with no web view. The one page needs no
    // system-wide watch: its web process measures its own footprint. Set before the engine
    // starts; a value the user set wins.
    g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", FALSE);
    if (!gtk_init_check(nullptr, nullptr)) throw Error("cannot open the display (start with --headless without one)");
    MainThread::set_current();
  }
  ~GtkFrontend() override {
    if (runtime_ && queue_ >= 0) runtime_->events().remove_queue(queue_);
  }

  void attach(Runtime& runtime) override {
    Frontend::attach(runtime);
    queue_ = runtime.events().add_queue([this](const Event& e) { MainThread::post([this, e] { deliver(e); }); });
    // The window cannot live without its display. When the display goes away, the program ends
    // the orderly way (the span that ran up to the loss is stored), saying why, and not by the
    // toolkit's own handler, which ends the process at once and says nothing.
    Runtime* rt = &runtime;
    desktop::x11::on_toolkit_display_lost([rt](const std::string& display) {
      std::cerr << "Ostrel lost its connection to the X display " << display
                << "; the time recorded up to now is stored and the program ends" << std::endl;
      rt->exit(1);
    });
  }

  std::shared_ptr<Window> create_window(const WindowOptions& options) override {
    auto w = std::make_shared<WebWindow>(
        *runtime_, [this] { return context(); }, options, bridge_script());
    windows_.push_back(w);
    return w;
  }

  std::shared_ptr<Tray> create_tray(const TrayOptions& options, const std::optional<Icon>& picture) override {
    return std::make_shared<IndicatorTray>(*runtime_, options, runtime_->context().config.identifier, picture);
  }

  void run(std::function<void()> started) override {
    // The start-up hook runs as the loop's first task. The window it creates gets its page's
    // files (`serve`) and its page's commands only from this loop, so no command of the page can
    // arrive before the hook has put the real database in place.
    post(std::move(started));
    gtk_main();
  }

  void post(std::function<void()> task) override {
    Runtime* rt = runtime_;
    MainThread::post([rt, task = std::move(task)] { rt->guarded(task); });
  }

  bool on_main_thread() const override { return MainThread::is_current(); }

  std::shared_ptr<FileDialogs> file_dialogs() override { return make_file_dialogs(); }

 private:
  // The context of the views that exist, made anew when there is none.
  WebContext context() {
    if (auto shared = context_.lock()) return shared;
    auto base = runtime_->context().data_dir / own_files::kWebViewFolder;
    // The context takes a reference of its own to the data manager.
    Object<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
        "base-data-directory", (base / "data").c_str(), "base-cache-directory", (base / "cache").c_str(), nullptr));
    WebContext made(webkit_web_context_new_with_website_data_manager(data.get()), CFree<g_object_unref>{});
    webkit_web_context_register_uri_scheme(made.get(), kScheme, &GtkFrontend::serve, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(made.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    context_ = made;
    return made;
  }

  // Serves the embedded assets by the shell's rules, without a policy header.
  static void serve(WebKitURISchemeRequest* request, gpointer p) {
    auto* self = static_cast<GtkFrontend*>(p);
    std::optional<ServedAsset> served;
    std::string failure;
    try {
      served = self->runtime_->assets().serve(webkit_uri_scheme_request_get_path(request));
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!served) {
      ErrorPtr error(
          g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, failure.empty() ? "not found" : failure.c_str()));
      webkit_uri_scheme_request_finish_error(request, error.get());
      return;
    }
    auto* owned = new std::string(std::move(served->bytes));
    // The stream takes a reference of its own to the bytes; the string goes with the last one.
    Bytes bytes(g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer s) { delete static_cast<std::string*>(s); }, owned));
    Object<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    gint64 size = static_cast<gint64>(g_bytes_get_size(bytes.get()));
    Object<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_content_type(response.get(), served->content_type.c_str());
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
  }

  void deliver(const Event& e) {
    for (auto& weak : windows_) {
      if (auto w = weak.lock()) w->deliver(e);
    }
  }

  std::weak_ptr<WebKitWebContext> context_;
  std::vector<std::weak_ptr<WebWindow>> windows_;
  int64_t queue_ = -1;
};

}  // namespace

std::unique_ptr<Frontend> make_frontend() { return std::make_unique<GtkFrontend>(); }

WebKitWebView* web_view_of(Window& window) { return dynamic_cast<WebWindow&>(window).view(); }
GtkWidget* widget_of(Window& window) { return dynamic_cast<WebWindow&>(window).widget(); }

}  // namespace ostrel::shell::gtk
