// The smaller plugins through the bridge: dialogs, start at login, OS information, the opener,
// notifications without a notification service, and the commands not offered here.
#include <mutex>

#include "plugin_fixture.hpp"
#include "shell/plugins/autostart.hpp"
#include "shell/plugins/dialog_plugin.hpp"

using namespace plugins_test;

namespace {

// Records each URL it is asked to open instead of opening it; the mutex guards the list against
// concurrent calls.
class RecordingOpener : public Opener {
 public:
  void open_url(const std::string& url) override {
    std::lock_guard lock(mutex);
    opened.push_back(url);
  }
  std::mutex mutex;
  std::vector<std::string> opened;
};

// Native dialogs that answer without a window. Save always gives /native/save and open gives no
// path, as a cancel would. Both count the call and keep its options for checks.
class CountingDialogs : public FileDialogs {
 public:
  std::optional<fs::path> save_file(const FileDialogOptions& o) override {
    last = o;
    ++asked;
    return fs::path("/native/save");
  }
  std::optional<fs::path> open_file(const FileDialogOptions& o) override {
    last = o;
    ++asked;
    return std::nullopt;
  }
  int asked = 0;
  FileDialogOptions last;
};

}  // namespace

TEST(DialogPlugin, TheSettingAnswersIncludingCancel) {
  // Builds outside settings whose dialog answer is the given text, as start-up would read them.
  auto answering = [](const char* answer) {
    return ostrel::OutsideSettings().set(ostrel::outside::kDialogAnswer, answer);
  };
  {
    PluginApp app(answering("/tmp/export.sqlite3"));
    EXPECT_EQ(app.ok("plugin:dialog|save", {{"options", {{"title", "Export"}, {"defaultPath", "x.sqlite3"}}}}),
              "/tmp/export.sqlite3");
    // With multiple set, the single answer is returned as a one-element array.
    EXPECT_EQ(app.ok("plugin:dialog|open", {{"options", {{"multiple", true}}}}), json::array({"/tmp/export.sqlite3"}));
    // The core's own dialogs (export, import) follow the same setting.
    EXPECT_EQ(app.handle().dialogs().open_file({}), fs::path("/tmp/export.sqlite3"));
  }
  {
    // The answer text cancel makes every dialog return no path, which the bridge returns as null.
    PluginApp app(answering("cancel"));
    EXPECT_EQ(app.ok("plugin:dialog|save"), nullptr);
    EXPECT_EQ(app.ok("plugin:dialog|open"), nullptr);
    EXPECT_EQ(app.handle().dialogs().save_file({}), std::nullopt);
  }
  // The headless front-end has no native dialogs: without the setting that is a clear error.
  PluginApp app;
  // With no answer set, the error names the environment variable to set, and a directory pick is
  // refused with a message about folders.
  EXPECT_NE(app.error("plugin:dialog|save").find("OSTREL_DIALOG_ANSWER"), std::string::npos);
  EXPECT_NE(app.error("plugin:dialog|open", {{"options", {{"directory", true}}}}).find("folder"), std::string::npos);
  // message has no implementation here and is refused with a fixed text rather than an ACL error.
  EXPECT_EQ(app.error("plugin:dialog|message", {{"message", "hi"}}), "plugin:dialog|message is not supported here");
}

TEST(DialogPlugin, WithoutTheSettingTheNativeDialogsAreAskedWithTheOptions) {
  auto native = std::make_shared<CountingDialogs>();
  // AnsweredDialogs forwards to the dialogs it wraps when no answer setting is present, as both
  // calls reaching `native` show.
  ostrel::shell::plugins::AnsweredDialogs dialogs(native);
  EXPECT_EQ(dialogs.save_file({"Export", "db.sqlite3", {}}), fs::path("/native/save"));
  EXPECT_EQ(dialogs.open_file({}), std::nullopt);
  EXPECT_EQ(native->asked, 2);

  PluginApp app;
  // Replacing the context's dialogs after build takes effect for the plugin's next call.
  app.handle().context().dialogs = std::make_shared<ostrel::shell::plugins::AnsweredDialogs>(native);
  EXPECT_EQ(app.ok("plugin:dialog|save", {{"options",
                                           {{"title", "Save"},
                                            {"defaultPath", "/home/u/ostrel.json"},
                                            {"filters", {{{"name", "JSON"}, {"extensions", {"json"}}}}}}}}),
            "/native/save");
  EXPECT_EQ(native->last.title, "Save");
  // Only the file name of defaultPath reaches the options: /home/u/ostrel.json becomes
  // ostrel.json.
  EXPECT_EQ(native->last.default_name, "ostrel.json");
  ASSERT_EQ(native->last.filters.size(), 1u);
  EXPECT_EQ(native->last.filters[0].extensions, std::vector<std::string>{"json"});
}

TEST(AutostartPlugin, EntryInTheXdgConfigDirectory) {
  // XDG_CONFIG_HOME points the entry into a fresh directory, so the user's own autostart folder is
  // never touched.
  auto config = temp_dir("xdg");
  ScopedEnv xdg("XDG_CONFIG_HOME", config.string());
  PluginApp app;
  auto entry = config / "autostart" / "net.fernwhirl.Ostrel.desktop";
  EXPECT_EQ(app.ok("plugin:autostart|is_enabled"), false);
  // Disabling with no entry present succeeds.
  app.ok("plugin:autostart|disable");  // nothing to remove is fine
  app.ok("plugin:autostart|enable");
  EXPECT_EQ(app.ok("plugin:autostart|is_enabled"), true);
  std::string text = read_file(entry);
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
  // The Exec line holds the quoted path from installed_exe() and nothing after it.
  EXPECT_NE(text.find("\nExec=\"" + installed_exe().string() + "\"\n"), std::string::npos) << "no arguments";
  app.ok("plugin:autostart|enable");  // twice is once
  // A second enable leaves the file byte for byte the same.
  EXPECT_EQ(read_file(entry), text);

  // An entry with Hidden=true counts as disabled, yet disable still deletes the file.
  write_file(entry, text + "Hidden=true\n");  // switched off in the session's settings
  EXPECT_EQ(app.ok("plugin:autostart|is_enabled"), false);
  app.ok("plugin:autostart|disable");
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(app.ok("plugin:autostart|is_enabled"), false);
  fs::remove_all(config);
}

TEST(AutostartPlugin, ExecLineQuotesTheUnusual) {
  namespace a = ostrel::shell::plugins::autostart;
  // A path with a space is kept whole by the double quotes alone.
  EXPECT_NE(a::entry_text("/opt/My Apps/ostrel").find("Exec=\"/opt/My Apps/ostrel\"\n"), std::string::npos);
  // After C++ unescaping, each of $, backtick and double quote gets two backslashes before it, and
  // % is doubled.
  EXPECT_NE(a::entry_text("/o/$x`y\"%").find("Exec=\"/o/\\\\$x\\\\`y\\\\\"%%\"\n"), std::string::npos);
  // A newline would end the Exec line and begin another key, so such a path throws instead.
  EXPECT_THROW(a::entry_text("/o/a\nExec=evil"), ostrel::shell::Error);
}

TEST(OsPlugin, GrantedQueriesAnswerAndTheHostNameIsNotOffered) {
  PluginApp app;
  // These fixed answers hold on Linux; arch and version are only checked to be non-empty.
  EXPECT_EQ(app.ok("plugin:os|platform"), "linux");
  EXPECT_EQ(app.ok("plugin:os|os_type"), "linux");
  EXPECT_EQ(app.ok("plugin:os|family"), "unix");
  EXPECT_EQ(app.ok("plugin:os|exe_extension"), "");
  EXPECT_FALSE(app.ok("plugin:os|arch").get<std::string>().empty());
  EXPECT_FALSE(app.ok("plugin:os|version").get<std::string>().empty());
  // hostname is registered but not granted to the main window, so the ACL refuses it.
  EXPECT_EQ(app.error("plugin:os|hostname"), "Command plugin:os|hostname not allowed by ACL");
  {
    ScopedEnv all("LC_ALL", "de_DE.UTF-8@euro");
    // The codeset and modifier are dropped and the underscore becomes a hyphen: de_DE.UTF-8@euro
    // gives de-DE.
    EXPECT_EQ(app.ok("plugin:os|locale"), "de-DE");
  }
  ScopedEnv all("LC_ALL", "C");
  // The C locale names no language and answers null.
  EXPECT_EQ(app.ok("plugin:os|locale"), nullptr);
}

TEST(ShellPlugin, OpensWebAddressesOnlyThroughTheOpener) {
  PluginApp app;
  auto opener = std::make_shared<RecordingOpener>();
  app.handle().context().opener = opener;
  app.ok("plugin:shell|open", {{"path", "https://fernwhirl.net/help"}});
  // The refused targets are a file URL, a bare path, an option-like string, a script URL and an
  // https URL without a host; none may reach the opener.
  for (const char* bad : {"file:///etc/passwd", "/usr/bin/xterm", "-e https://x", "javascript:alert(1)", "https://"}) {
    app.error("plugin:shell|open", {{"path", bad}});
  }
  EXPECT_EQ(opener->opened, std::vector<std::string>{"https://fernwhirl.net/help"});
  // execute belongs to the plugin but is not granted.
  EXPECT_EQ(app.error("plugin:shell|execute", {{"program", "sh"}}), "Command plugin:shell|execute not allowed by ACL");
}

TEST(HttpPlugin, RegisteredButNothingGranted) {
  PluginApp app;
  // The plugin is present in the registry, yet no fetch permission is granted to the main window.
  EXPECT_NE(app.handle().runtime().plugins().find("http"), nullptr);
  EXPECT_EQ(app.error("plugin:http|fetch", {{"url", "https://x"}}), "Command plugin:http|fetch not allowed by ACL");
}

TEST(NotificationPlugin, WithoutANotificationServicePermissionIsDenied) {
  auto dir = temp_dir("nobus");
  // A socket path inside a fresh, empty directory, so connecting to the bus fails.
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string());
  PluginApp app;
  EXPECT_EQ(app.ok("plugin:notification|is_permission_granted"), false);
  EXPECT_EQ(app.ok("plugin:notification|request_permission"), "denied");
  // All three permission queries agree on denied when the bus is unreachable.
  EXPECT_EQ(app.ok("plugin:notification|permission_state"), "denied");
  auto e = app.error("plugin:notification|notify",
                     {{"options", {{"title", "Ostrel Update Available"}, {"body", "b"}}}});
  EXPECT_NE(e.find("session bus"), std::string::npos) << e;
  // A missing title gives an error naming the field.
  EXPECT_NE(app.error("plugin:notification|notify", {{"options", {{"body", "b"}}}}).find("`title`"), std::string::npos);
  EXPECT_EQ(app.error("plugin:notification|create_channel"),
            "plugin:notification|create_channel is not supported here");
  fs::remove_all(dir);
}

TEST(Plugins, RegisteredInTheEntryOrder) {
  PluginApp app;
  // The names follow the order of the builder calls in PluginApp.
  EXPECT_EQ(app.handle().runtime().plugins().names(),
            (std::vector<std::string>{"notification", "dialog", "process", "updater", "os", "http", "shell", "store",
                                      "autostart"}));
}
