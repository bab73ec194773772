// The "autostart" plugin and its XDG autostart entry.
#include "shell/plugins/autostart.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "shell/plugins/command_plugin.hpp"
#include "shell/plugins/executable.hpp"
#include "shell/plugins/plugins.hpp"

namespace ostrel::shell::plugins {
namespace autostart {
namespace {

// Also the file name of the entry inside the autostart folder.
constexpr const char* kEntryName = "net.fernwhirl.Ostrel.desktop";

std::filesystem::path config_home() {
  // A relative XDG_CONFIG_HOME is ignored and HOME is used instead, and an empty value counts as
  // unset through `env_text`.
  if (auto xdg = env_text("XDG_CONFIG_HOME"); xdg && std::filesystem::path(*xdg).is_absolute()) return *xdg;
  auto home = env_text("HOME");
  if (!home) throw Error("start at login: neither XDG_CONFIG_HOME nor HOME is set");
  return std::filesystem::path(*home) / ".config";
}

// An Exec argument: double-quoted with '"', '`', '$' and '\' escaped by a backslash, and '%'
// doubled (field codes); then the value's own escaping doubles every backslash.
std::string exec_argument(const std::string& arg) {
  // A path of a"b% becomes "a\"b%%" after the first pass, and the second pass doubles the
  // backslash, giving "a\\"b%%" with its outer quotes.
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    value += c;
    if (c == '\\') value += '\\';
  }
  return value;
}

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& p, int err) {
  throw Error("start at login: " + what + " " + p.string() + ": " + std::strerror(err));
}

}  // namespace

std::filesystem::path entry_file() { return config_home() / "autostart" / kEntryName; }

std::string entry_text(const std::filesystem::path& exe) {
  for (char c : exe.string()) {
    // A line break would end the Exec line, and the text after it would be read as further keys of
    // the entry.
    if (c == '\n' || c == '\r') throw Error("start at login: the executable path holds a line break");
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=Ostrel\n"
         "Comment=Tracks which apps and sites your working time goes\n"
         "Exec=" +
         exec_argument(exe.string()) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool is_enabled() {
  std::ifstream in(entry_file());
  // A missing or unreadable file counts as disabled.
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    // Only exact whole lines match, so the same key with spaces or another value is ignored.
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
  }
  return true;
}

void enable(const std::filesystem::path& exe) {
  auto file = entry_file();
  std::string text = entry_text(exe);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) throw Error("start at login: cannot create " + file.parent_path().string() + ": " + ec.message());
  auto tmp = file;
  tmp += ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail("cannot write", tmp, errno);
  // A short write counts as a failure, and the fsync puts the text on disk before the rename makes
  // it visible.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  // Saved now, since `close` may change `errno`.
  int err = errno;
  // A failed close counts only when everything before it succeeded, so the first error is the one
  // reported.
  if (::close(fd) != 0 && ok) ok = false, err = errno;
  if (!ok || ::rename(tmp.c_str(), file.c_str()) != 0) {
    // When the write succeeded, the failure came from `rename`, whose `errno` is taken.
    if (ok) err = errno;
    ::unlink(tmp.c_str());
    fail("cannot write", file, err);
  }
}

void disable() {
  auto file = entry_file();
  // A missing entry already means disabled, so ENOENT is not an error.
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) fail("cannot remove", file, errno);
}

}  // namespace autostart

std::unique_ptr<Plugin> make_autostart_plugin() {
  auto p = std::make_unique<CommandPlugin>("autostart");
  p->on_setup([](const AppHandle&) { installed_executable(); });
  // Registered with `command`, so these small file operations answer on the thread that delivered
  // the call.
  p->command("is_enabled", [](Invocation&) { return json(autostart::is_enabled()); });
  p->command("enable", [](Invocation&) {
    autostart::enable(installed_executable());
    return json(nullptr);
  });
  p->command("disable", [](Invocation&) {
    autostart::disable();
    return json(nullptr);
  });
  return p;
}

}  // namespace ostrel::shell::plugins
