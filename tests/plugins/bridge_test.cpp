// The plugin calls that the web user interface makes, over the headless front-end's loopback
// bridge as a browser page makes them.
#include "../support/fake_web_service.hpp"
#include "plugin_fixture.hpp"

using namespace plugins_test;

// Starts the headless front-end's server and posts each plugin command to /ipc/<name> with the
// server's token, as the page would.
TEST(PluginsOverTheHeadlessBridge, TheInterfacesCallsAnswer) {
  auto config = temp_dir("xdg");
  ScopedEnv xdg("XDG_CONFIG_HOME", config.string());
  // Points the session bus at a path in the temporary directory that the test never creates.
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (config / "no-bus").string());
  ostrel::testing::FakeWebService releases;
  // The fake release feed reports the same version the app reports at 611, so the update check at
  // 612 expects null.
  releases.answer("GET /latest.json", {200, R"({"version":"0.17.26","url":"u","signature":"s"})"});
  PluginApp app(ostrel::OutsideSettings().set(ostrel::outside::kUpdateEndpoint,
                                              "http://127.0.0.1:" + std::to_string(releases.port()) + "/latest.json"));
  auto& server = app.frontend->start_server();
  httplib::Client client("127.0.0.1", server.port());
  // The colon and bar in a command name are percent-encoded, e.g. "plugin:store|load" becomes
  // "/ipc/plugin%3Astore%7Cload".
  auto call = [&](const std::string& name, json args) {
    std::string path = "/ipc/" + name;
    for (auto [from, to] : {std::pair{":", "%3A"}, std::pair{"|", "%7C"}}) {
      for (size_t at; (at = path.find(from)) != std::string::npos;) path.replace(at, 1, to);
    }
    auto res = client.Post(path, {{"X-Ostrel-Token", server.token()}}, args.dump(), "application/json");
    EXPECT_TRUE(res) << name;
    EXPECT_EQ(res ? res->status : 0, 200) << name << ": " << (res ? res->body : "");
    // An empty body is returned as null JSON, which commands that answer nothing give.
    return res && !res->body.empty() ? json::parse(res->body) : json();
  };
  // The returned resource id is passed to every later store call.
  json rid = call("plugin:store|load", {{"path", ".settings"}});
  EXPECT_EQ(call("plugin:store|get", {{"rid", rid}, {"path", ".settings"}, {"key", "donationPopupCompleted"}}),
            nullptr);
  call("plugin:store|set", {{"rid", rid}, {"path", ".settings"}, {"key", "donationPopupCompleted"}, {"value", true}});
  call("plugin:store|save", {{"rid", rid}, {"path", ".settings"}});
  // Saving writes the store as a JSON file in the app's directory.
  EXPECT_EQ(json::parse(read_file(app.dir / ".settings")), (json{{"donationPopupCompleted", true}}));
  EXPECT_EQ(call("plugin:autostart|is_enabled", json::object()), false);
  call("plugin:autostart|enable", json::object());
  EXPECT_EQ(call("plugin:autostart|is_enabled", json::object()), true);
  call("plugin:autostart|disable", json::object());
  EXPECT_EQ(call("plugin:notification|is_permission_granted", json::object()), false);
  EXPECT_EQ(call("plugin:os|os_type", json::object()), "linux");
  EXPECT_EQ(call("plugin:app|version", json::object()), "0.17.26");
  EXPECT_EQ(call("plugin:updater|check", json::object()), nullptr) << "the same version is no update";
  server.stop();
  fs::remove_all(config);
}
