// The system commands: the data-collection switch, the window-observation permission, and opening
// web links (the URL rule, and the real opener run without a shell).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "commands/fakes.hpp"
#include "commands/utils/utils.hpp"
#include "commands/utils/xdg_opener.hpp"
#include "desktop/desktop.hpp"

namespace ostrel::testing {
namespace {

using nlohmann::json;


TEST(SystemCommands, DataCollectionSwitchSetsTheFlagAndSavesTheSetting) {
  CommandHarness h;
  h.app.store()->set("donationPopupCompleted", true);
  EXPECT_TRUE(h.ok("set_is_data_collection_enabled", {{"isEnabled", true}}).is_null());
  EXPECT_TRUE(h.state->data_collection_enabled.load());
  auto saved = json::parse(read_file(h.dir / ".settings"));
  EXPECT_EQ(saved, json({{"donationPopupCompleted", true}, {"is_data_collection_enabled", true}}));

  h.ok("set_is_data_collection_enabled", {{"isEnabled", false}});
  EXPECT_FALSE(h.state->data_collection_enabled.load());
  EXPECT_EQ(json::parse(read_file(h.dir / ".settings"))["is_data_collection_enabled"], false);

  auto err = h.error("set_is_data_collection_enabled", {{"isEnabled", "true"}});
  EXPECT_NE(err.find("isEnabled"), std::string::npos) << err;
  EXPECT_FALSE(h.state->data_collection_enabled.load());
}

TEST(SystemCommands, AFailedSaveIsReported) {
  CommandHarness h;
  // The store's file cannot be written where a folder stands in its way.
  std::filesystem::create_directories(h.dir / ".settings" / "in the way");
  auto err = h.error("set_is_data_collection_enabled", {{"isEnabled", true}});
  EXPECT_FALSE(err.empty());
}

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
  desktop::install(nullptr);
  EXPECT_EQ(h.ok("check_accessibility_permission"), false);
  EXPECT_TRUE(h.ok("request_accessibility_permission").is_null());

  for (bool trusted : {true, false}) {
    auto backend = std::make_shared<FakeBackend>(trusted);
    desktop::install(backend);
    EXPECT_EQ(h.ok("check_accessibility_permission"), trusted);
    EXPECT_TRUE(h.ok("request_accessibility_permission").is_null());
    EXPECT_EQ(backend->requests, 1);
  }
  desktop::install(nullptr);
}

TEST(OpenUrl, OnlyWebAddressesReachTheOpener) {
  CommandHarness h;
  for (const char* url : {"https://example.org/support?from=app#top", "http://127.0.0.1:8080/x", "HTTPS://Example.org",
                          "https://user@host.example/", "https://[::1]/"}) {
    EXPECT_TRUE(h.ok("open_url", {{"url", url}}).is_null()) << url;
  }
  EXPECT_EQ(h.opener->urls().size(), 5u);
  EXPECT_EQ(h.opener->urls()[0], "https://example.org/support?from=app#top");

  for (const char* url : {"", "file:///etc/passwd", "-https://example.org", "--help", "javascript:alert(1)",
                          "https:example.org", "https://", "https:///path", "https://exa mple.org",
                          "https://example.org/\nsecond", "example.org", "ftp://example.org", "https://host:port/",
                          "smb://server/share"}) {
    auto err = h.error("open_url", {{"url", url}});
    EXPECT_FALSE(err.empty()) << url;
  }
  EXPECT_EQ(h.opener->urls().size(), 5u);

  h.opener->fail_with("Launcher \"xdg-open\" \"https://example.org\" failed with exit status: 4");
  EXPECT_EQ(h.error("open_url", {{"url", "https://example.org"}}),
            "Launcher \"xdg-open\" \"https://example.org\" failed with exit status: 4");
}

class XdgOpenerTest : public ::testing::Test {
 protected:
  // A stand-in opener that writes its argument count and arguments, one per line, then exits with
  // `status`.
  std::filesystem::path script(int status) {
    auto path = dir / ("opener-" + std::to_string(status));
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << (dir / "args").string() << "'\nexit "
                        << status << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }
  TempDir dir;
};

TEST_F(XdgOpenerTest, PassesTheUrlAsOneArgumentWithoutAShell) {
  commands::utils::XdgOpener opener(script(0).string());
  std::string url = "https://example.org/?q=$(touch pwned)&x=`id`;rm -rf x 'y'";
  opener.open_url(url);
  EXPECT_EQ(read_file(dir / "args"), "1\n" + url + "\n");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(XdgOpenerTest, ReportsTheExitStatusAndAMissingProgram) {
  auto failing = script(3);
  commands::utils::XdgOpener opener(failing.string());
  try {
    opener.open_url("https://example.org");
    FAIL() << "no error";
  } catch (const shell::Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Launcher \"" + failing.string() + "\" \"https://example.org\" failed with exit status: 3");
  }
  commands::utils::XdgOpener missing((dir / "no-such-opener").string());
  EXPECT_THROW(missing.open_url("https://example.org"), shell::Error);
}

}  // namespace
}  // namespace ostrel::testing
