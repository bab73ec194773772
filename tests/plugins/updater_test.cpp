/*
 * Tests the updater plugin end to end against a local fake web service. The service publishes a
 * release manifest and a file signed with keys made by the signing tool, and the plugin checks,
 * downloads, verifies and replaces the installed executable. The fixture points the outside
 * settings at the service and at key a. Each test builds a PluginApp with those settings, arranges
 * what the service answers, then calls check or download_and_install. The installed executable is
 * a small script printing old or new, so run() shows which is in place, and expect_untouched()
 * confirms a refused update left content, mode and directory unchanged.
 */
#include <sys/stat.h>

#include <functional>

#include "../support/fake_web_service.hpp"
#include "plugin_fixture.hpp"
#include "shell/plugins/updater.hpp"

using namespace plugins_test;
namespace updater = ostrel::shell::plugins::updater;

namespace {

// Shell scripts so run() can tell the two apart by their output; kNew is 19 bytes, over the 8-byte
// cap one test sets.
const std::string kOld = "#!/bin/sh\necho old\n";
const std::string kNew = "#!/bin/sh\necho new\n";

// A release host on 127.0.0.1, key pairs made by the signing tool, and the installed executable.
class Updater : public ::testing::Test {
 public:
  void SetUp() override {
    // Fresh keys per test in a unique directory; key b signs the cases that must fail as another
    // key.
    keys = temp_dir("keys");
    for (const char* k : {"a", "b"}) {
      std::string cmd = "minisign -G -W -f -p " + (keys / (std::string(k) + ".pub")).string() + " -s " +
                        (keys / (std::string(k) + ".key")).string() + " >/dev/null 2>&1";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << "minisign is needed for these tests";
    }
    // Reset to the old script with mode 0750 before each test, since a passing install replaces
    // it.
    write_file(installed_exe(), kOld);
    fs::permissions(installed_exe(), fs::perms(0750));
    outside.set(ostrel::outside::kUpdateEndpoint, base() + "/latest.json");
    // The whole public key file, comment line included, in Base64.
    outside.set(ostrel::outside::kUpdatePubkey, base64(read_file(keys / "a.pub")));
  }
  void TearDown() override {
    server.stop();
    fs::remove_all(keys);
  }

  // The service's port is only known once it runs, so URLs are built from it each time.
  std::string base() const { return "http://127.0.0.1:" + std::to_string(server.port()); }

  // Signs as the release step does: the trusted comment names the version and platform.
  // `comment` null: the signing tool's own default comment.
  std::string sign_with(const std::string& content, const char* key, const char* comment) {
    // Each call overwrites file and file.sig in the keys directory.
    write_file(keys / "file", content);
    std::string cmd = "minisign -S -m " + (keys / "file").string() + " -s " +
                      (keys / (std::string(key) + ".key")).string() +
                      (comment ? " -t '" + std::string(comment) + "'" : "") + " -x " + (keys / "file.sig").string() +
                      " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return base64(read_file(keys / "file.sig"));
  }
  std::string sign(const std::string& content, const char* key, const std::string& version = "0.18.0") {
    // The trusted comment is the program name, the bare version and linux-x86_64, separated by
    // spaces; the refusal cases vary each part.
    return sign_with(content, key, ("ostrel " + version + " linux-x86_64").c_str());
  }

  // Serves `manifest` and, at /ostrel-new, `served`.
  void publish(const json& manifest, const std::string& served) {
    // A later answer for the same request replaces the earlier one, which the loops that publish
    // again rely on.
    server.answer("GET /latest.json", {200, manifest.dump()});
    server.answer("GET /ostrel-new", {200, served, "application/octet-stream"});
  }
  // A manifest with the file under platforms.linux-x86_64; notes becomes the body that check
  // reports.
  json release(const std::string& version, const std::string& signature) {
    return {{"version", version},
            {"notes", "fixes"},
            {"pub_date", "2026-12-01T10:00:00Z"},
            {"platforms", {{"linux-x86_64", {{"url", base() + "/ostrel-new"}, {"signature", signature}}}}}};
  }

  void expect_untouched() {
    EXPECT_EQ(read_file(installed_exe()), kOld);
    EXPECT_EQ(fs::status(installed_exe()).permissions(), fs::perms(0750));
    // The installed executable must be the only entry left in its directory, so any temporary left
    // by a refused download fails here.
    for (auto& e : fs::directory_iterator(installed_exe().parent_path())) {
      EXPECT_EQ(e.path(), installed_exe()) << "a temporary file was left behind";
    }
  }

  ostrel::testing::FakeWebService server;
  fs::path keys;
  ostrel::OutsideSettings outside;  // the release host on 127.0.0.1 and key "a"
};

std::string run(const fs::path& exe) {
  std::string out;
  // Runs the script and collects its output; if popen fails the result is empty.
  FILE* f = ::popen(exe.c_str(), "r");
  char buf[64];
  while (f && std::fgets(buf, sizeof buf, f)) out += buf;
  if (f) ::pclose(f);
  return out;
}

}  // namespace

TEST_F(Updater, SignedNewerReleaseInstallsAndRuns) {
  PluginApp app(outside);
  // vv0.18.0 is the manifest version with two leading v's, while the signature names 0.18.0.
  auto manifest = release("vv0.18.0", sign(kNew, "a", "0.18.0"));
  publish(manifest, kNew);
  json update = app.ok("plugin:updater|check");
  ASSERT_TRUE(update.is_object());
  EXPECT_EQ(update["version"], "0.18.0") << "leading v's are skipped";
  EXPECT_EQ(update["currentVersion"], "0.17.26");
  EXPECT_EQ(update["body"], "fixes");
  // Passing the rid installs the release check found, so the manifest is fetched only once, as the
  // last line counts.
  app.ok("plugin:updater|download_and_install", {{"rid", update["rid"]}});
  EXPECT_EQ(run(installed_exe()), "new\n");
  EXPECT_EQ(fs::status(installed_exe()).permissions(), fs::perms(0750)) << "the mode is kept";
  EXPECT_EQ(server.requests_to("/latest.json").size(), 1u);
}

TEST_F(Updater, TopLevelUrlAndSignatureAndTheNameKeyAreRead) {
  PluginApp app(outside);
  // The url, signature and version sit at the top level here, and the version is read from name.
  publish({{"name", "v1.0.0"}, {"url", base() + "/ostrel-new"}, {"signature", sign(kNew, "a", "1.0.0")}}, kNew);
  app.ok("plugin:updater|download_and_install");  // without a checked release: the latest one
  EXPECT_EQ(run(installed_exe()), "new\n");
}

TEST_F(Updater, BadReleasesAreRefusedAndNothingChanges) {
  struct Case {
    const char* what;
    std::function<void(Updater&)> serve;
    const char* error;
  };
  // Each case arranges the service's answers after its app is built, must fail with the given
  // text, and must leave the executable untouched.
  const Case cases[] = {
      {"tampered file", [](Updater& t) { t.publish(t.release("0.18.0", t.sign(kNew, "a")), kNew + "rm -rf ~\n"); },
       "signature does not verify"},
      {"another key", [](Updater& t) { t.publish(t.release("0.18.0", t.sign(kNew, "b")), kNew); },
       "signature does not verify"},
      {"garbage signature", [](Updater& t) { t.publish(t.release("0.18.0", "bm90IGEgc2lnbmF0dXJl"), kNew); },
       "signature does not verify"},
      // An old signed build under a manifest that claims a newer version.
      {"signed for another version",
       [](Updater& t) { t.publish(t.release("0.18.0", t.sign(kNew, "a", "0.17.25")), kNew); }, "not for this release"},
      {"signed for another platform",
       [](Updater& t) { t.publish(t.release("0.18.0", t.sign_with(kNew, "a", "ostrel 0.18.0 darwin-x86_64")), kNew); },
       "not for this release"},
      {"signed without naming the release",
       [](Updater& t) { t.publish(t.release("0.18.0", t.sign_with(kNew, "a", nullptr)), kNew); },
       "not for this release"},
      {"signed for a version with a v",
       [](Updater& t) { t.publish(t.release("0.18.0", t.sign_with(kNew, "a", "ostrel v0.18.0 linux-x86_64")), kNew); },
       "not for this release"},
      {"more after the platform",
       [](Updater& t) {
         // Extra words after the platform are refused: the comment must match exactly.
         t.publish(t.release("0.18.0", t.sign_with(kNew, "a", "ostrel 0.18.0 linux-x86_64 extra")), kNew);
       },
       "not for this release"},
      {"malformed manifest",
       [](Updater& t) {
         t.server.answer("GET /latest.json", {200, "{\"version\": "});
       },
       "malformed update manifest"},
      {"nested too deep",
       [](Updater& t) {
         // 100000 brackets, far past the nesting limit the error names.
         t.server.answer("GET /latest.json",
                         {200, "{\"notes\":" + std::string(100000, '[') + std::string(100000, ']') + "}"});
       },
       "malformed update manifest: nested deeper than 64 levels"},
      {"no url",
       [](Updater& t) {
         // No url at the top level and no platforms table.
         t.publish({{"version", "0.18.0"}, {"signature", "x"}}, kNew);
       },
       "malformed update manifest: no \"url\""},
      {"not a version", [](Updater& t) { t.publish(t.release("latest", t.sign(kNew, "a")), kNew); },
       "malformed update manifest: not a semantic version"},
      {"other platform only",
       [](Updater& t) {
         // Only a darwin entry, so no file for this platform.
         t.publish({{"version", "0.18.0"}, {"platforms", {{"darwin-x86_64", {{"url", "u"}, {"signature", "s"}}}}}},
                   kNew);
       },
       "no release for linux-x86_64"},
      {"older version", [](Updater& t) { t.publish(t.release("0.17.9", t.sign(kNew, "a")), kNew); },
       "no newer version"},
      {"equal version", [](Updater& t) { t.publish(t.release("v0.17.26", t.sign(kNew, "a")), kNew); },
       "no newer version"},
      {"release host fails",
       [](Updater& t) {
         t.server.answer("GET /latest.json", {500, "oops"});
       },
       "HTTP 500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new app per case, so no release found by an earlier case carries over.
    PluginApp app(outside);
    c.serve(*this);
    std::string e = app.error("plugin:updater|download_and_install");
    EXPECT_NE(e.find(c.error), std::string::npos) << e;
    expect_untouched();
  }
}

TEST_F(Updater, OlderOrEqualVersionsAreNoUpdate) {
  PluginApp app(outside);
  // 0.17.26 is the current version. Only the prerelease of 0.18.0 is newer: it ranks below 0.18.0
  // but above every 0.17 release.
  for (const char* v : {"0.17.26", "v0.17.26", "0.17.25", "0.9.99", "0.18.0-beta.1+x"}) {
    publish(release(v, sign(kNew, "a", v)), kNew);
    json r = app.ok("plugin:updater|check");
    if (std::string(v) == "0.18.0-beta.1+x") EXPECT_TRUE(r.is_object()) << v;
    else EXPECT_TRUE(r.is_null()) << v;
  }
}

TEST_F(Updater, TheProgramsOwnCheckFailsQuietlyTheUsersCheckSaysWhy) {
  // No release host answers: a closed port, a manifest that is no manifest, an error status.
  struct Case {
    const char* what;
    // Each case changes the endpoint or the service's answer before its app is built.
    std::function<void()> arrange;
    const char* reason;
  } cases[] = {
      {"nothing listening", [&] { outside.set(ostrel::outside::kUpdateEndpoint, "http://127.0.0.1:9/latest.json"); },
       "cannot fetch"},
      {"not a manifest",
       [&] {
         server.answer("GET /latest.json", {200, "<html>"});
       },
       "malformed update manifest"},
      {"an error status",
       [&] {
         server.answer("GET /latest.json", {503, "busy"});
       },
       "HTTP 503"},
  };
  for (const auto& c : cases) {
    // Restored every round because the first case points the endpoint at port 9.
    outside.set(ostrel::outside::kUpdateEndpoint, base() + "/latest.json");
    c.arrange();
    PluginApp app(outside);
    EXPECT_NE(app.error("plugin:updater|check").find(c.reason), std::string::npos) << c.what;
    // background false behaves like the default and reports the reason.
    EXPECT_NE(app.error("plugin:updater|check", {{"background", false}}).find(c.reason), std::string::npos) << c.what;
    // In the background the same failures answer null, with no error.
    EXPECT_TRUE(app.ok("plugin:updater|check", {{"background", true}}).is_null()) << c.what;
  }
  // A release found in the background is answered as any other.
  outside.set(ostrel::outside::kUpdateEndpoint, base() + "/latest.json");
  publish(release("0.18.0", sign(kNew, "a")), kNew);
  PluginApp app(outside);
  // A release found in the background is returned as usual.
  EXPECT_EQ(app.ok("plugin:updater|check", {{"background", true}})["version"], "0.18.0");
}

TEST_F(Updater, DownloadOverTheCapIsRefused) {
  // The cap is given as text in the outside settings.
  outside.set(ostrel::outside::kUpdateMaxBytes, "8");
  PluginApp app(outside);
  publish(release("0.18.0", sign(kNew, "a")), kNew);
  json update = app.ok("plugin:updater|check");
  std::string e = app.error("plugin:updater|download_and_install", {{"rid", update["rid"]}});
  EXPECT_NE(e.find("larger than the limit of 8 bytes"), std::string::npos) << e;
  expect_untouched();
}

TEST_F(Updater, OnlyHttpsLeavesThisMachine) {
  outside.set(ostrel::outside::kUpdateEndpoint, "http://releases.example.invalid/latest.json");
  PluginApp app(outside);
  EXPECT_NE(app.error("plugin:updater|check").find("only https"), std::string::npos);
  // A signed release whose file lies on a plain-http foreign host is not fetched either.
  publish(release("0.18.0", sign(kNew, "a")), kNew);
  auto m = release("0.18.0", sign(kNew, "a"));
  m["platforms"]["linux-x86_64"]["url"] = "http://releases.example.invalid/ostrel";
  // Settings fields in order: manifest URL, Base64 public key, installed executable and current
  // version.
  updater::Settings s{base() + "/latest.json", base64(read_file(keys / "a.pub")), installed_exe(), "0.17.26"};
  // download() is called directly, so the URL check runs on the file URL alone, with a manifest
  // that is otherwise valid.
  EXPECT_THROW(updater::download(s, updater::parse_manifest(m.dump())), ostrel::shell::Error);
  expect_untouched();
}

// The signed file may lie behind redirects (a release host hands out mirror links); the
// manifest may not, and no redirect leads to plain http elsewhere.
TEST_F(Updater, RedirectsOnTheWayToTheFile) {
  auto redirect = [](const std::string& to) {
    // A 302 answer whose Location header names the next target.
    ostrel::testing::FakeWebService::Answer a{302, "moved", "text/plain"};
    a.headers["Location"] = to;
    return a;
  };
  struct Case {
    const char* what;
    std::function<void(Updater&)> serve;
    const char* error;  // null: the update installs
  };
  // A signed release whose url answers with a redirect to `to`.
  auto behind = [redirect](Updater& t, const std::string& to) {
    auto m = t.release("0.18.0", t.sign(kNew, "a"));
    m["platforms"]["linux-x86_64"]["url"] = t.base() + "/download/latest";
    t.publish(m, kNew);
    t.server.answer("GET /download/latest", redirect(to));
  };
  const Case cases[] = {
      {"two hops, relative and absolute",
       [&](Updater& t) {
         // The first hop is relative to the service, the second an absolute URL back to the real
         // file.
         behind(t, "/mirror/ostrel");
         t.server.answer("GET /mirror/ostrel", redirect(t.base() + "/ostrel-new"));
       },
       nullptr},
      {"to plain http on another host", [&](Updater& t) { behind(t, "http://mirror.example.invalid/ostrel"); },
       "only https"},
      {"in a circle", [&](Updater& t) { behind(t, "/download/latest"); }, "more than 5 redirects"},
      {"the manifest moved",
       [&](Updater& t) {
         t.publish(t.release("0.18.0", t.sign(kNew, "a")), kNew);
         // The manifest itself answers 302; the manifest fetch does not follow it, so the error
         // reports the status.
         t.server.answer("GET /latest.json", redirect("/elsewhere.json"));
         t.server.answer("GET /elsewhere.json", {200, t.release("0.18.0", t.sign(kNew, "a")).dump()});
       },
       "HTTP 302"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Restored each round because the first case installs the new script.
    write_file(installed_exe(), kOld);
    fs::permissions(installed_exe(), fs::perms(0750));
    PluginApp app(outside);
    c.serve(*this);
    if (!c.error) {
      app.ok("plugin:updater|download_and_install");
      EXPECT_EQ(run(installed_exe()), "new\n");
      continue;
    }
    std::string e = app.error("plugin:updater|download_and_install");
    EXPECT_NE(e.find(c.error), std::string::npos) << e;
    expect_untouched();
  }
  // One fetch in each of the first two cases, and the circle's first fetch with 5 redirects after it.
  EXPECT_EQ(server.requests_to("/download/latest").size(), 1u + 1u + 6u);
}

// https is accepted for any host, whatever the case of the scheme; plain http only when the host
// itself is a loopback name or address.
TEST(UpdaterUrls, PlainHttpOnlyToThisMachine) {
  for (const char* ok : {"https://releases.fernwhirl.net/latest.json", "HTTPS://x/y", "http://127.0.0.1:8080/a",
                         "http://localhost/a", "http://[::1]:9/a", "http://127.1.2.3/"}) {
    EXPECT_NO_THROW(updater::check_url(ok)) << ok;
  }
  // Each refused URL either has a loopback-looking prefix whose real host is elsewhere (after a
  // dot suffix or an @ marking user information), uses another scheme, or is plain http to a
  // remote host.
  for (const char* bad :
       {"http://127.0.0.1.evil.example/", "http://localhost.evil.example/", "http://127.0.0.1@evil.example/",
        "http://[::1].evil.example/", "ftp://127.0.0.1/x", "file:///etc/passwd", "http://evil.example/",
        "http://127.0.0.1:1@evil.example/", "http://localhost@evil.example/", "http://[::1]@evil.example/"}) {
    EXPECT_THROW(updater::check_url(bad), ostrel::shell::Error) << bad;
  }
}

TEST(UpdaterVersions, SemanticOrder) {
  // compare_versions answers -1, 0 or 1. Numeric fields compare as numbers (1.10 above 1.9), and a
  // prerelease ranks below its release. Numeric prerelease parts compare as numbers (alpha.2 below
  // alpha.10), and fewer parts rank lower. Numeric parts rank below text ones, and build data
  // after + is ignored.
  const std::tuple<const char*, const char*, int> cases[] = {
      {"1.0.0", "1.0.0", 0},
      {"1.0.0", "1.0.1", -1},
      {"1.10.0", "1.9.9", 1},
      {"1.0.0-alpha", "1.0.0", -1},
      {"1.0.0-alpha.2", "1.0.0-alpha.10", -1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-1", "1.0.0-alpha", -1},
      {"1.0.0+build.5", "1.0.0", 0},
  };
  for (auto [a, b, want] : cases) EXPECT_EQ(updater::compare_versions(a, b), want) << a << " vs " << b;
  // Refused: empty, two or four fields, a non-numeric field, an empty prerelease and a leading
  // hyphen.
  for (const char* bad : {"", "1.0", "1.0.0.0", "1.x.0", "1.0.0-", "-1.0.0"}) {
    EXPECT_THROW(updater::compare_versions(bad, "1.0.0"), ostrel::shell::Error) << bad;
  }
}
