// The GTK front-end on its own X server (Xvfb): the window opens on the dashboard page, commands
// and events travel the injected bridge, closing hides the window and keeps its page (hidden, still
// told of events; no memory-watching thread of the engine stays behind), and showing it again maps
// it once the page has answered what it asked on the events sent before the show. A page whose
// process ended is built anew on the page it showed. A screenshot of the window is kept in the
// build directory's test-artifacts/.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "e2e/child_process.hpp"
#include "main/handlers.hpp"
#include "shell/app.hpp"
#include "shell/gtk/gtk_frontend.hpp"
#include "shell/main_window_grant.hpp"

using namespace ostrel::shell;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

const std::string kDashboard =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Dashboard</title>"
    "<style>html,body{margin:0;height:100%;background:#1e7a3c}</style></head>"
    "<body><h1 style=\"color:white;font:48px sans-serif;padding:40px\">Ostrel dashboard</h1></body></html>";

// A second page that loads its data through the bridge when it starts.
const std::string kOtherPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Other</title></head><body><script>"
    "window.__OSTREL__.invoke('echo',{loaded:'other'}).then(r=>document.title='Other '+JSON.stringify(r))"
    "</script></body></html>";

// How long "late_echo" takes to answer.
constexpr auto kLateEcho = 100ms;

// The web engine's helper processes started by this test program, by pid.
std::map<std::string, std::string> web_processes() {
  std::map<std::string, std::string> found;
  std::string me = std::to_string(::getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    auto close = line.rfind(')');
    auto open = line.find('(');
    if (close == std::string::npos || open == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    std::string name = line.substr(open + 1, close - open - 1);
    if (ppid == me && name.rfind("WebKit", 0) == 0) found[entry.path().filename()] = name;
  }
  return found;
}

// The pids of the processes that run pages.
std::set<std::string> page_processes() {
  std::set<std::string> found;
  for (const auto& [pid, name] : web_processes())
    if (name.rfind("WebKitWebProces", 0) == 0) found.insert(pid);
  return found;
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(5ms);
  }
  return true;
}

void pump_for(std::chrono::milliseconds d) {
  auto end = std::chrono::steady_clock::now() + d;
  pump_until([&] { return std::chrono::steady_clock::now() > end; }, d + 1s);
}

struct GtkApp {
  fs::path dir = fs::temp_directory_path() / ("ostrel-gtk-" + std::to_string(::getpid()));
  std::vector<ostrel::embedded::File> files = {{"index.html", kDashboard, false}, {"other.html", kOtherPage, false}};
  std::unique_ptr<App> app;
  std::shared_ptr<Window> window;

  GtkApp() {
    fs::create_directories(dir);
    Builder b;
    b.invoke_handler([](const AppHandle&, const std::string& name, json args, Resolver resolve) {
      // "never" is taken and never answered.
      if (name == "never") return true;
      if (name != "echo" && name != "late_echo") return false;
      // Answer from another thread, as command tasks do.
      auto wait = name == "late_echo" ? kLateEcho : 0ms;
      std::thread([args, resolve, wait] {
        std::this_thread::sleep_for(wait);
        resolve(Reply::success(args));
      }).detach();
      return true;
    });
    b.on_window_event(&ostrel::app::handle_window_event);
    ApplicationContext ctx;
    ctx.assets = AssetTable(files);
    ctx.permissions = main_window_permissions();
    ctx.data_dir = dir;
    ctx.config.identifier = "net.fernwhirl.Ostrel.test";
    app = b.build(std::move(ctx), gtk::make_frontend());
    window = app->handle().create_window(WindowOptions{"main", "index.html", "Ostrel", 1150, 886, 0, 0, true});
  }
  ~GtkApp() {
    window.reset();
    app.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  WebKitWebView* view() { return gtk::web_view_of(*window); }
  std::string title() {
    const char* t = webkit_web_view_get_title(view());
    return t ? t : "";
  }
  // Runs `script` in the page; it reports by setting document.title to a text starting with
  // "done:". Answers what follows.
  // Each run marks its answer with its own number, as the title updates arrive asynchronously.
  std::string run_page(std::string script) {
    std::string mark = "done" + std::to_string(++runs_) + ":";
    for (size_t at; (at = script.find("'done:")) != std::string::npos;) script.replace(at, 6, "'" + mark);
    webkit_web_view_evaluate_javascript(view(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    bool ok = pump_until([&] { return title().rfind(mark, 0) == 0; }, 10s);
    return ok ? title().substr(mark.size()) : "timeout";
  }
  int runs_ = 0;
};

}  // namespace

TEST(GtkWindow, OpensTheDashboardAndRoundTripsCommandsAndEvents) {
  GtkApp t;
  ASSERT_TRUE(pump_until([&] { return t.title() == "Dashboard"; }, 30s)) << "page did not load";
  EXPECT_STREQ(webkit_web_view_get_uri(t.view()), "ostrel://localhost/");
  EXPECT_TRUE(gtk_widget_get_visible(gtk::widget_of(*t.window)));
  int w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(gtk::widget_of(*t.window)), &w, &h);
  EXPECT_GE(w, 1150);
  EXPECT_GE(h, 886);

  EXPECT_EQ(
      t.run_page("typeof window.__OSTREL__.invoke === 'function' && (document.title='done:'+window.__OSTREL__.osType)"),
      "linux");
  EXPECT_EQ(t.run_page("window.__OSTREL__.invoke('echo',{a:1,b:'x'}).then(r=>document.title='done:'+JSON.stringify(r),"
                       "e=>document.title='done:error '+e)"),
            R"({"a":1,"b":"x"})");
  // Arguments nested deeper than the bridge takes are refused in words; the call is answered.
  EXPECT_EQ(t.run_page("let a=1;for(let i=0;i<1000;i++)a=[a];"
                       "window.__OSTREL__.invoke('echo',{a}).then(()=>document.title='done:ran',"
                       "e=>document.title='done:'+e)"),
            "invalid arguments: nested deeper than 64 levels");
  EXPECT_EQ(t.run_page("window.__OSTREL__.invoke('plugin:store|clear',{}).then(()=>document.title='done:ran',"
                       "e=>document.title='done:'+e)"),
            "Command plugin:store|clear not allowed by ACL");
  EXPECT_EQ(t.run_page("window.__OSTREL__.invoke('plugin:app|version',{}).then(r=>document.title='done:'+r)"),
            "0.17.26");
  // The page cannot replace the bridge.
  EXPECT_EQ(t.run_page("try{window.__OSTREL__=1}catch(e){}; document.title='done:'+typeof window.__OSTREL__"),
            "object");

  // An event reaches the page's listener, after the subscription is known to the shell.
  EXPECT_EQ(
      t.run_page(
          "window.__OSTREL__.listen('updateData',e=>document.title='event:'+e.event+':'+JSON.stringify(e.payload))"
          ".then(id=>document.title='done:'+typeof id)"),
      "number");
  t.app->handle().emit("updateData");
  EXPECT_TRUE(pump_until([&] { return t.title() == "event:updateData:null"; }, 10s)) << t.title();

  // The screenshot, kept as an artifact; its centre shows the page's colour, so the page drew.
  pump_for(500ms);
  GdkWindow* gw = gtk_widget_get_window(gtk::widget_of(*t.window));
  ASSERT_TRUE(gw);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gw, 0, 0, gdk_window_get_width(gw), gdk_window_get_height(gw));
  ASSERT_TRUE(shot);
  fs::path artifacts = fs::path(OSTREL_BINARY_DIR) / "test-artifacts";
  fs::create_directories(artifacts);
  EXPECT_TRUE(gdk_pixbuf_save(shot, (artifacts / "gtk-main-window.png").c_str(), "png", nullptr, nullptr));
  const guchar* px = gdk_pixbuf_get_pixels(shot) +
                     (gdk_pixbuf_get_height(shot) * 3 / 4) * gdk_pixbuf_get_rowstride(shot) +
                     (gdk_pixbuf_get_width(shot) / 2) * gdk_pixbuf_get_n_channels(shot);
  EXPECT_NEAR(px[0], 0x1e, 8);
  EXPECT_NEAR(px[1], 0x7a, 8);
  EXPECT_NEAR(px[2], 0x3c, 8);
  g_object_unref(shot);
}

TEST(GtkWindow, ClosingKeepsThePageHiddenAndShowingMapsItOnceItHasCaughtUp) {
  GtkApp t;
  ASSERT_TRUE(pump_until([&] { return t.title() == "Dashboard"; }, 30s)) << "page did not load";
  // The page counts the spans it is told of, asks for its figures (answered late) on "updateData"
  // as the dashboard does, and notes whether it had them when it was next shown.
  EXPECT_EQ(t.run_page("window.spans=0; window.figures='none';"
                       "document.addEventListener('visibilitychange',()=>{if(document.visibilityState==='visible')"
                       "window.whenShown=window.figures});"
                       "window.__OSTREL__.listen('newWindowData',()=>++window.spans)"
                       ".then(()=>window.__OSTREL__.listen('updateData',()=>window.__OSTREL__.invoke('late_echo',"
                       "{day:'today'}).then(r=>window.figures=r.day+' after '+window.spans+' spans')))"
                       ".then(()=>document.title='done:')"),
            "");
  std::set<std::string> page_process = page_processes();
  ASSERT_EQ(page_process.size(), 1u);
  WebKitWebView* view = t.view();

  // Closing hides the window and keeps its page, which knows it is hidden and still gets events.
  gtk_window_close(GTK_WINDOW(gtk::widget_of(*t.window)));
  EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_visible(gtk::widget_of(*t.window)); }, 5s));
  EXPECT_EQ(t.app->handle().window("main"), t.window);
  EXPECT_FALSE(t.window->state().visible);
  EXPECT_EQ(t.view(), view);
  auto visibility = [&] { return t.run_page("document.title='done:'+document.visibilityState"); };
  EXPECT_TRUE(pump_until([&] { return visibility() == "hidden"; }, 5s));
  t.app->handle().emit("newWindowData");
  EXPECT_EQ(t.run_page("setTimeout(()=>document.title='done:'+window.spans,100)"), "1");
  // A few seconds on, the page and its process are still there, and no other was started; nor
  // does the engine keep a thread in this process that watches the system's memory.
  pump_for(6s);
  EXPECT_EQ(page_processes(), page_process);
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    EXPECT_EQ(name.find("PressureMonitor"), std::string::npos) << "thread " << task.path().filename() << ": " << name;
  }

  // Shown again as "Open Dashboard" does it: the event first, then the show and the focus. The
  // window is mapped once the page has the answer it asked for on the event, not before.
  auto shown_at = std::chrono::steady_clock::now();
  t.app->handle().emit("updateData");
  t.window->show();
  t.window->set_focus();
  EXPECT_TRUE(t.window->state().visible);
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(gtk::widget_of(*t.window)); }, 5s));
  auto waited = std::chrono::steady_clock::now() - shown_at;
  EXPECT_GE(waited, kLateEcho);
  EXPECT_LT(waited, 2s);
  EXPECT_TRUE(pump_until([&] { return visibility() == "visible"; }, 5s));
  EXPECT_EQ(t.run_page("document.title='done:'+window.whenShown"), "today after 1 spans");
  EXPECT_EQ(t.view(), view);
  EXPECT_EQ(page_processes(), page_process);
  EXPECT_STREQ(webkit_web_view_get_uri(t.view()), "ostrel://localhost/");

  // A page that answers nothing does not keep the window from showing for long.
  gtk_window_close(GTK_WINDOW(gtk::widget_of(*t.window)));
  EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_visible(gtk::widget_of(*t.window)); }, 5s));
  EXPECT_EQ(t.run_page("window.__OSTREL__.listen('updateData',()=>window.__OSTREL__.invoke('never',{}))"
                       ".then(()=>document.title='done:')"),
            "");
  shown_at = std::chrono::steady_clock::now();
  t.app->handle().emit("updateData");
  t.window->show();
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(gtk::widget_of(*t.window)); }, 5s));
  EXPECT_LT(std::chrono::steady_clock::now() - shown_at, 2s);

  // Hidden and shown in a row, the window ends up shown with its page.
  t.window->hide();
  t.window->show();
  EXPECT_TRUE(pump_until([&] { return gtk_widget_get_mapped(gtk::widget_of(*t.window)); }, 5s));
  EXPECT_EQ(t.view(), view);

  // Another page, which does not follow new data by itself, is loaded anew in the same process.
  EXPECT_EQ(t.run_page("location.href='/other'; document.title='done:'"), "");
  ASSERT_TRUE(pump_until([&] { return t.title() == R"(Other {"loaded":"other"})"; }, 20s)) << t.title();
  EXPECT_EQ(t.run_page("window.marker='old'; document.title='done:'"), "");
  gtk_window_close(GTK_WINDOW(gtk::widget_of(*t.window)));
  EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_visible(gtk::widget_of(*t.window)); }, 5s));
  t.window->show();
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(gtk::widget_of(*t.window)); }, 5s));
  // The marker set its own title, so the page's title comes back only with the reload; the
  // script waits for that, as one run while the reload is under way would be lost with the page.
  ASSERT_TRUE(pump_until([&] { return t.title() == R"(Other {"loaded":"other"})"; }, 20s)) << t.title();
  EXPECT_EQ(t.run_page("document.title='done:'+window.marker"), "undefined");
  EXPECT_EQ(t.view(), view);
  EXPECT_EQ(page_processes(), page_process);

  // A page whose process ended while the window was closed is built anew on the page it showed,
  // and its bridge works.
  gtk_window_close(GTK_WINDOW(gtk::widget_of(*t.window)));
  EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_visible(gtk::widget_of(*t.window)); }, 5s));
  webkit_web_view_terminate_web_process(view);
  EXPECT_TRUE(pump_until([&] { return !page_processes().contains(*page_process.begin()); }, 20s));
  t.window->show();
  ASSERT_NE(t.view(), nullptr);
  ASSERT_TRUE(pump_until([&] { return t.title() == R"(Other {"loaded":"other"})"; }, 20s)) << t.title();
  EXPECT_STREQ(webkit_web_view_get_uri(t.view()), "ostrel://localhost/other");
  EXPECT_EQ(
      t.run_page("window.__OSTREL__.invoke('echo',{after:'show'}).then(r=>document.title='done:'+JSON.stringify(r))"),
      R"({"after":"show"})");
  EXPECT_EQ(t.run_page("window.__OSTREL__.listen('updateData',e=>document.title='event:'+e.event)"
                       ".then(id=>document.title='done:'+typeof id)"),
            "number");
  t.app->handle().emit("updateData");
  EXPECT_TRUE(pump_until([&] { return t.title() == "event:updateData"; }, 10s)) << t.title();
}

TEST(GtkWindow, OwnPagesOnly) {
  EXPECT_TRUE(gtk::is_own_page("ostrel://localhost/index.html"));
  EXPECT_FALSE(gtk::is_own_page("ostrel://localhost.evil.example/index.html"));
  EXPECT_FALSE(gtk::is_own_page("https://ostrel://localhost/"));
  EXPECT_FALSE(gtk::is_own_page("ostrel://localhost"));
  EXPECT_FALSE(gtk::is_own_page(nullptr));
}

// The real program on this display: it shows its window with the embedded interface and ends
// cleanly on SIGTERM. The screenshot of the screen is kept as an artifact.
TEST(GtkProgram, ShowsTheDashboardWindowAndEndsOnSigterm) {
  fs::path dir = fs::temp_directory_path() / ("ostrel-gtk-program-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  e2e::Child app({}, {{"DISPLAY", std::getenv("DISPLAY")},
                      {"OSTREL_DATA_DIR", dir.string()},
                      {"OSTREL_WEB_SERVICE_URL", "http://127.0.0.1:9"},
                      {"OSTREL_UPDATE_ENDPOINT", "http://127.0.0.1:9/latest.json"},
                      {"XDG_RUNTIME_DIR", dir.string()},
                      {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
                      {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
                      {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1"}});
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  // The window appears once the start-up hook ran; give the interface time to draw.
  bool shown = false;
  for (int i = 0; i < 200 && !shown; ++i) {
    FILE* p = ::popen("xdotool search --onlyvisible --name '^Ostrel$' 2>/dev/null", "r");
    char buf[64] = {};
    shown = p && std::fgets(buf, sizeof buf, p) != nullptr;
    if (p) ::pclose(p);
    if (!shown) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(shown) << app.err();
  std::this_thread::sleep_for(4s);  // the interface draws for the picture, and the program stays up
  EXPECT_FALSE(app.wait_for_exit(0ms)) << app.err();

  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, 1600, 1200);
  ASSERT_TRUE(shot);
  fs::path artifacts = fs::path(OSTREL_BINARY_DIR) / "test-artifacts";
  fs::create_directories(artifacts);
  EXPECT_TRUE(gdk_pixbuf_save(shot, (artifacts / "ostrel-window.png").c_str(), "png", nullptr, nullptr));
  g_object_unref(shot);
  EXPECT_TRUE(fs::exists(dir / ".sqlite3"));

  app.signal(SIGTERM);
  EXPECT_EQ(app.exit_code(20s), 0) << app.err();
  std::error_code ec;
  fs::remove_all(dir, ec);
}
