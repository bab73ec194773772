// The system commands: the data-collection switch, the window-observation permission, and opening
// web links (the URL rule, and the shell's opener run without a shell).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>

#include <fstream>

#include "commands/fakes.hpp"
#include "commands/utils/utils.hpp"
#include "desktop/desktop.hpp"
#include "shell/process.hpp"
#include "shell/settings_store.hpp"
#include "support/scoped_env.hpp"

namespace ostrel::testing {
namespace {

using nlohmann::json;

// The settings store writes to the harness's private directory, so `.settings` there shows exactly
// what the command saved.
TEST(SystemCommands, DataCollectionSwitchSetsTheFlagAndSavesTheSetting) {
  CommandHarness h;
  // A key stored beforehand must survive, which shows the save merges into the existing settings
  // instead of replacing them.
  h.app.store()->set("donationPopupCompleted", true);
  EXPECT_TRUE(h.ok("set_is_data_collection_enabled", {{"isEnabled", true}}).is_null());
  EXPECT_TRUE(h.state->data_collection_enabled.load());
  auto saved = json::parse(read_file(h.dir / ".settings"));
  EXPECT_EQ(saved, json({{"donationPopupCompleted", true}, {"is_data_collection_enabled", true}}));

  h.ok("set_is_data_collection_enabled", {{"isEnabled", false}});
  EXPECT_FALSE(h.state->data_collection_enabled.load());
  EXPECT_EQ(json::parse(read_file(h.dir / ".settings"))["is_data_collection_enabled"], false);

  // A string is rejected even when it reads as true, and the flag stays off from the call before.
  auto err = h.error("set_is_data_collection_enabled", {{"isEnabled", "true"}});
  EXPECT_NE(err.find("isEnabled"), std::string::npos) << err;
  EXPECT_FALSE(h.state->data_collection_enabled.load());
}

TEST(SystemCommands, AFailedSaveIsReported) {
  CommandHarness h;
  // The store's file cannot be written where a folder stands in its way.
  std::filesystem::create_directories(h.dir / ".settings" / "in the way");
  // A folder named `.settings` makes the save fail, and the command must answer with an error, not
  // with null.
  auto err = h.error("set_is_data_collection_enabled", {{"isEnabled", true}});
  EXPECT_FALSE(err.empty());
}

// Its trust answer is fixed at construction, and `request_trust` counts its calls; `hid` throws,
// so any command that needs the idle reader fails with this backend.
class FakeBackend : public desktop::Backend {
 public:
  explicit FakeBackend(bool trusted) : trusted_(trusted) {}
  desktop::IdleReader& hid() override { throw desktop::Error("no idle reader"); }
  bool is_process_trusted() override { return trusted_; }
  bool request_trust() override {
    ++requests;
    return trusted_;
  }
  int requests = 0;

 private:
  bool trusted_;
};

TEST(SystemCommands, PermissionFollowsTheDesktopBackend) {
  CommandHarness h;
  // With no backend installed, check answers false and request still succeeds with null.
  desktop::install(nullptr);
  EXPECT_EQ(h.ok("check_accessibility_permission"), false);
  EXPECT_TRUE(h.ok("request_accessibility_permission").is_null());

  for (bool trusted : {true, false}) {
    // Each round installs a fresh backend, so a count of one shows every request reaches the
    // backend exactly once, whether or not it trusts.
    auto backend = std::make_shared<FakeBackend>(trusted);
    desktop::install(backend);
    EXPECT_EQ(h.ok("check_accessibility_permission"), trusted);
    EXPECT_TRUE(h.ok("request_accessibility_permission").is_null());
    EXPECT_EQ(backend->requests, 1);
  }
  // The backend is process-wide, so it is cleared for the tests that follow.
  desktop::install(nullptr);
}

TEST(SystemCommands, PermissionExplainsWhatIsMissing) {
  CommandHarness h;
  const json explain = {{"explain", true}};
  ScopedEnv session("XDG_SESSION_TYPE", "x11");
  // An X11 session with an empty `WAYLAND_DISPLAY` counts as not Wayland.
  ScopedEnv wayland("WAYLAND_DISPLAY", "");

  desktop::install(nullptr);
  // With no backend, the missing piece is the display, ahead of any permission.
  EXPECT_EQ(h.ok("check_accessibility_permission", explain),
            nlohmann::ordered_json({{"trusted", false}, {"missing", "display"}, {"wayland", false}}));
  // The plain question keeps its plain answer.
  EXPECT_EQ(h.ok("check_accessibility_permission", {{"explain", false}}), false);

  auto backend = std::make_shared<FakeBackend>(true);
  desktop::install(backend);
  // `WAYLAND_DISPLAY` alone makes the session Wayland even though `XDG_SESSION_TYPE` still says
  // x11.
  setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  EXPECT_EQ(h.ok("check_accessibility_permission", explain),
            nlohmann::ordered_json({{"trusted", true}, {"missing", nullptr}, {"wayland", true}}));
  desktop::install(std::make_shared<FakeBackend>(false));
  // An untrusted backend reports the permission as the missing piece.
  EXPECT_EQ(h.ok("check_accessibility_permission", explain)["missing"], "permission");
  // `explain` must be a boolean; a string is an error.
  EXPECT_FALSE(h.error("check_accessibility_permission", {{"explain", "yes"}}).empty());
  desktop::install(nullptr);
}

TEST(SystemCommands, WaylandSessionIsToldByEitherVariable) {
  struct Case {
    const char* session_type;
    const char* wayland_display;
    bool wayland;
  };
  // An empty `WAYLAND_DISPLAY` counts as unset, and a set one wins over a `tty` session type.
  for (auto c : {Case{nullptr, nullptr, false}, Case{"x11", nullptr, false}, Case{"wayland", nullptr, true},
                 Case{nullptr, "wayland-0", true}, Case{"x11", "", false}, Case{"tty", "wayland-1", true}}) {
    EXPECT_EQ(desktop::is_wayland_session(c.session_type, c.wayland_display), c.wayland)
        << (c.session_type ? c.session_type : "(unset)") << " / "
        << (c.wayland_display ? c.wayland_display : "(unset)");
  }
}

TEST(OpenUrl, OnlyWebAddressesReachTheOpener) {
  CommandHarness h;
  // An uppercase scheme, user info, a numeric port and an IPv6 literal are all accepted.
  for (const char* url : {"https://example.org/support?from=app#top", "http://127.0.0.1:8080/x", "HTTPS://Example.org",
                          "https://user@host.example/", "https://[::1]/"}) {
    EXPECT_TRUE(h.ok("open_url", {{"url", url}}).is_null()) << url;
  }
  // Each accepted URL reaches the opener as given, with no case change or rewriting.
  EXPECT_EQ(h.opener->urls().size(), 5u);
  EXPECT_EQ(h.opener->urls()[0], "https://example.org/support?from=app#top");

  // Rejected: other schemes, a leading dash the opener could read as an option, no host,
  // whitespace or a newline, and a port that is not a number.
  for (const char* url :
       {"", "file:///etc/passwd", "-https://example.org", "--help", "javascript:alert(1)", "https:example.org",
        "https://", "https:///path", "https://exa mple.org", "https://example.org/\nsecond", "example.org",
        "ftp://example.org", "https://host:port/", "smb://server/share"}) {
    auto err = h.error("open_url", {{"url", url}});
    EXPECT_FALSE(err.empty()) << url;
  }
  // The count is still five, so no rejected URL ever reached the opener.
  EXPECT_EQ(h.opener->urls().size(), 5u);

  // The opener's error text becomes the command's error unchanged.
  h.opener->fail_with("Launcher \"xdg-open\" \"https://example.org\" failed with exit status: 4");
  EXPECT_EQ(h.error("open_url", {{"url", "https://example.org"}}),
            "Launcher \"xdg-open\" \"https://example.org\" failed with exit status: 4");
}

// The shell's opener, found in PATH as `xdg-open`; a stand-in of that name writes its argument
// count, its arguments one per line, and its blocked signals, then exits with the status asked for.
// The mask is read with builtins only: a shell that starts a command blocks every signal until the
// child has started, so a forked `grep` could read the shell's mask in that window.
class XdgOpenerTest : public ::testing::Test {
 protected:
  // The test directory goes first in PATH so its `xdg-open` is found before the system one;
  // TearDown puts the old PATH back.
  void SetUp() override {
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    setenv("PATH", (dir.path().string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", old_path_.c_str(), 1); }
  // The script writes its argument count and arguments to `args`, its SigBlk line from
  // `/proc/$$/status` to `mask`, then exits with `status`; chmod makes it runnable.
  void stand_in(int status) {
    auto path = dir / "xdg-open";
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << (dir / "args").string() << "'\n"
                        << "while IFS= read -r line; do case $line in SigBlk:*) printf '%s\\n' \"$line\" > '"
                        << (dir / "mask").string() << "';; esac; done < /proc/$$/status\nexit " << status << "\n";
    chmod(path.c_str(), 0755);
  }
  TempDir dir;
  std::string old_path_;
};

TEST_F(XdgOpenerTest, PassesTheUrlAsOneArgumentWithoutAShell) {
  stand_in(0);
  // Command substitution, backticks, a semicolon and quotes would run commands if a shell parsed
  // them; a count of 1 and the exact URL in `args`, with no `pwned` file, show it went as one
  // argument.
  std::string url = "https://example.org/?q=$(touch pwned)&x=`id`;rm -rf x 'y'";
  shell::XdgOpener().open_url(url);
  EXPECT_EQ(read_file(dir / "args"), "1\n" + url + "\n");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(XdgOpenerTest, TheOpenerDoesNotInheritBlockedSignals) {
  stand_in(0);
  sigset_t term, old;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  // SIGTERM is blocked in this thread only for the call, and the old mask is restored afterwards.
  pthread_sigmask(SIG_BLOCK, &term, &old);
  shell::XdgOpener().open_url("https://example.org");
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // A mask of zeros means the child started with no signal blocked, though its parent thread
  // blocked SIGTERM.
  EXPECT_EQ(read_file(dir / "mask"), "SigBlk:\t0000000000000000\n");
}

TEST_F(XdgOpenerTest, AFailingOpenerFailsTheCommand) {
  stand_in(3);
  CommandHarness h;
  // The real opener replaces the harness's fake, so the script's exit status 3 reaches the
  // command.
  h.app.context().opener = std::make_shared<shell::XdgOpener>();
  auto err = h.error("open_url", {{"url", "https://example.org"}});
  // The error names the URL that failed to open.
  EXPECT_NE(err.find("https://example.org"), std::string::npos) << err;
}

}  // namespace
}  // namespace ostrel::testing
