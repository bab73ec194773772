// The "os" plugin: what the interface may learn of the system. The host name is not offered.
#include <sys/utsname.h>

#include <fstream>

#include "shell/plugins/command_plugin.hpp"
#include "shell/plugins/plugins.hpp"

namespace ostrel::shell::plugins {
namespace {

std::string machine() {
  struct utsname u {};
  if (::uname(&u) != 0) return "unknown";
  std::string m = u.machine;
  if (m == "amd64") return "x86_64";
  if (m == "arm64") return "aarch64";
  if (m.size() == 4 && m[0] == 'i' && m.substr(2) == "86") return "x86";
  return m;
}

// The distribution's version (VERSION_ID of os-release), else the kernel release.
std::string os_version() {
  for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("VERSION_ID=", 0) != 0) continue;
      std::string v = line.substr(11);
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
      if (!v.empty()) return v;
    }
  }
  struct utsname u {};
  return ::uname(&u) == 0 ? u.release : "unknown";
}

}  // namespace

// "de_DE.UTF-8@euro" -> "de-DE"; the C and POSIX locales and an unset one give none.
std::optional<std::string> locale_tag() {
  std::optional<std::string> raw;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if ((raw = env_text(name))) break;
  }
  if (!raw) return std::nullopt;
  std::string v = raw->substr(0, raw->find_first_of(".@"));
  if (v.empty() || v == "C" || v == "POSIX") return std::nullopt;
  for (auto& c : v)
    if (c == '_') c = '-';
  return v;
}

std::unique_ptr<Plugin> make_os_plugin() {
  auto p = std::make_unique<CommandPlugin>("os");
  p->command("platform", [](Invocation&) { return json("linux"); });
  p->command("os_type", [](Invocation&) { return json("linux"); });
  p->command("family", [](Invocation&) { return json("unix"); });
  p->command("arch", [](Invocation&) { return json(machine()); });
  p->command("version", [](Invocation&) { return json(os_version()); });
  p->command("exe_extension", [](Invocation&) { return json(""); });
  p->command("locale", [](Invocation&) {
    auto tag = locale_tag();
    return tag ? json(*tag) : json(nullptr);
  });
  return p;
}

std::unique_ptr<Plugin> make_http_plugin() {
  // Registered for the plugin list's sake; none of its commands is granted to any page.
  auto p = std::make_unique<CommandPlugin>("http");
  p->unsupported({"fetch", "fetch_cancel", "fetch_send", "fetch_read_body"});
  return p;
}

std::unique_ptr<Plugin> make_shell_plugin(UrlCheck url_problem) {
  if (!url_problem) throw Error("the shell plugin needs the URL check of the opener");
  auto p = std::make_unique<CommandPlugin>("shell");
  // The same rule and the same opener as the `open_url` command: web addresses only.
  p->task("open", [url_problem](Invocation& c) {
    auto url = text_arg(c, "path");
    if (auto problem = url_problem(url)) throw Error(*problem);
    c.app.opener().open_url(url);
    return json(nullptr);
  });
  p->unsupported({"execute", "spawn", "kill", "stdin_write"});
  return p;
}

}  // namespace ostrel::shell::plugins
