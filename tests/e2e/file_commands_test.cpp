// The file commands of the real binary against files it must never touch, and the bridge's
// liveness while commands that wait are under way. The file dialog's answer comes from the
// outside setting, the opener is a stand-in found in PATH.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/sqlite.hpp"
#include "running_instance.hpp"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using e2e::DataDir;
using e2e::Running;

namespace {

std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Answer {
  int status = 0;  // 0: none within the time allowed
  std::string body;
};

Answer call(int port, const std::string& token, const std::string& command, const std::string& body = "{}",
            std::chrono::seconds timeout = 2s) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(timeout);
  client.set_write_timeout(timeout);
  auto r = client.Post(("/ipc/" + command).c_str(), httplib::Headers{{"X-Ostrel-Token", token}}, body,
                       "application/json");
  if (!r) return {};
  return {r->status, r->body};
}

}  // namespace

// Each file command, its dialog answering one of the program's own files, a named pipe or a
// folder: a clear refusal within 2 s, and the live database as it was, byte for byte.
TEST(FileCommands, NeverTouchTheProgramsOwnFilesAndAnswerAtOnce) {
  struct Target {
    const char* what;
    std::string name;  // in the data directory
    std::string expected;
  };
  const Target targets[] = {
      {"the database", ".sqlite3", "Ostrel's own files"},
      {"its write-ahead log", ".sqlite3-wal", "Ostrel's own files"},
      {"the settings", ".settings", "Ostrel's own files"},
      {"the bridge token", "bridge-token", "Ostrel's own files"},
      {"a named pipe", "pipe", "not a regular file"},
      {"a folder", "folder", "not a regular file"},
  };
  for (const auto& t : targets) {
    DataDir dir;
    fs::path target = dir.path / t.name;
    ASSERT_EQ(::mkfifo((dir.path / "pipe").c_str(), 0600), 0);
    fs::create_directory(dir.path / "folder");
    auto env = dir.env();
    env["OSTREL_DIALOG_ANSWER"] = target.string();
    {
      Running app(env);
      ASSERT_NE(app.port, 0) << app.child.err();
      auto token = dir.token();
      {
        // A crash record, so that the crash export gets as far as its dialog.
        auto db = ostrel::sqlite::Connection::open((dir.path / ".sqlite3").string());
        db.execute_batch("PRAGMA busy_timeout = 5000; INSERT INTO panics(text, version) VALUES ('boom', '0');");
      }
      ASSERT_EQ(call(app.port, token, "select_categories").status, 200);
      std::string database = bytes_of(dir.path / ".sqlite3"), log = bytes_of(dir.path / ".sqlite3-wal");
      std::string settings = bytes_of(dir.path / ".settings");
      for (const char* command : {"export_database", "import_database", "export_panics"}) {
        auto started = std::chrono::steady_clock::now();
        auto a = call(app.port, token, command);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << command << " to " << t.what;
        EXPECT_EQ(a.status, 400) << command << " to " << t.what << ": " << a.body;
        EXPECT_NE(a.body.find(t.expected), std::string::npos) << command << " to " << t.what << ": " << a.body;
      }
      // Compared whole, without printing megabytes of pages on a difference.
      EXPECT_TRUE(bytes_of(dir.path / ".sqlite3") == database) << t.what << ": the database changed";
      EXPECT_TRUE(bytes_of(dir.path / ".sqlite3-wal") == log) << t.what << ": the write-ahead log changed";
      EXPECT_TRUE(bytes_of(dir.path / ".settings") == settings) << t.what << ": the settings changed";
      EXPECT_EQ(call(app.port, token, "select_categories").status, 200) << t.what;
      app.child.signal(SIGTERM);
      EXPECT_EQ(app.child.exit_code(20s), 0) << app.child.err();
    }
    // The data is whole: the next start opens it.
    auto db = ostrel::sqlite::Connection::open((dir.path / ".sqlite3").string());
    auto st = db.prepare("SELECT count(*) FROM panics");
    ASSERT_TRUE(st.step()) << t.what;
    EXPECT_EQ(st.column_int64(0), 1) << t.what;
  }
}

// Commands that wait — imports whose dialog answers a named pipe, links handed to an opener that
// takes 5 s — do not take the workers the rest needs: a cheap command still answers within 1 s.
TEST(FileCommands, WaitingCommandsLeaveTheBridgeAnswering) {
  DataDir dir;
  fs::path bin = dir.path / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nsleep 5\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  fs::path pipe = dir.path / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto env = dir.env();
  env["OSTREL_DIALOG_ANSWER"] = pipe.string();
  const char* path = std::getenv("PATH");
  env["PATH"] = bin.string() + ":" + (path ? path : "/usr/bin:/bin");
  Running app(env);
  ASSERT_NE(app.port, 0) << app.child.err();
  auto token = dir.token();

  std::vector<std::future<Answer>> waiting;
  for (int i = 0; i < 16; ++i) {
    waiting.push_back(
        std::async(std::launch::async, [&] { return call(app.port, token, "import_database", "{}", 30s); }));
    waiting.push_back(std::async(std::launch::async, [&] {
      return call(app.port, token, "open_url", R"({"url":"https://example.org/"})", 30s);
    }));
  }
  std::this_thread::sleep_for(300ms);  // the calls are under way (another process: nothing shows it)
  for (int i = 0; i < 3; ++i) {
    auto started = std::chrono::steady_clock::now();
    auto a = call(app.port, token, "select_categories", "{}", 5s);
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_LT(took, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    std::this_thread::sleep_for(200ms);
  }
  // Every waiting call gets an answer of its own: a refusal, or the link handed on.
  for (auto& f : waiting) {
    ASSERT_EQ(f.wait_for(30s), std::future_status::ready);
    EXPECT_NE(f.get().status, 0);
  }
  app.child.signal(SIGTERM);
  EXPECT_EQ(app.child.exit_code(20s), 0) << app.child.err();
}
