#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "main/single_instance.hpp"
#include "plugin_fixture.hpp"
#include "shell/plugins/executable.hpp"

using namespace plugins_test;
using namespace std::chrono_literals;

// The relaunched instance is the real program: it must wait while this instance holds the data
// directory's lock, and start once the lock is let go; it inherits nothing that would keep the
// lock held after this instance ends.
TEST(ProcessPlugin, RelaunchedInstanceWaitsForTheSingleInstanceLock) {
  fs::path program = fs::path(OSTREL_BINARY_DIR) / "ostrel";
  ASSERT_TRUE(fs::exists(program)) << program << " is missing: the suite's build makes it";
  auto dir = temp_dir("instance");
  ScopedEnv data("OSTREL_DATA_DIR", dir.string());
  ScopedEnv desktop("OSTREL_DESKTOP", "scripted");
  // The started instance syncs keywords: keep it on a closed loopback port.
  ScopedEnv web("OSTREL_WEB_SERVICE_URL", "http://127.0.0.1:9");
  ScopedEnv release("OSTREL_UPDATE_ENDPOINT", "http://127.0.0.1:9/latest.json");
  auto lock = std::make_unique<ostrel::app::InstanceLock>(ostrel::app::InstanceLock::acquire(dir, 0ms));
  ASSERT_TRUE(lock->held());

  pid_t pid = ostrel::shell::plugins::spawn_instance(program, {"--headless", "--port", "0"});
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the new instance waits rather than giving up";
  EXPECT_FALSE(fs::exists(dir / ".sqlite3")) << "nothing is opened while the old instance runs";

  lock.reset();  // this "instance" ends
  bool started = false;
  for (int i = 0; i < 200 && !started; ++i) {
    std::this_thread::sleep_for(50ms);
    started = fs::exists(dir / ".sqlite3");
  }
  EXPECT_TRUE(started) << "the new instance took the lock and started";
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  fs::remove_all(dir);
}

TEST(ProcessPlugin, RelaunchKeepsTheArgumentsAndMarksTheNewInstance) {
  auto dir = temp_dir("relaunch");
  auto script = dir / "probe.sh";
  write_file(script,
             "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.args\"\necho \"$OSTREL_RELAUNCHED\" > \"$0.env\"\n"
             "for f in /proc/$$/fd/*; do readlink \"$f\"; done > \"$0.fds\"\n");
  fs::permissions(script, fs::perms::owner_all);
  // A descriptor without close-on-exec, as a lock or a socket opened by a library might be.
  int held = ::open((dir / "held").c_str(), O_RDONLY | O_CREAT, 0600);
  ASSERT_GE(held, 0);
  pid_t pid = ostrel::shell::plugins::spawn_instance(script, {"--port", "a b"});
  ::close(held);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(read_file(dir / "probe.sh.args"), "--port|a b|");
  EXPECT_EQ(read_file(dir / "probe.sh.env"), "1\n");
  auto fds = read_file(dir / "probe.sh.fds");
  EXPECT_EQ(fds.find("held"), std::string::npos) << fds;
  EXPECT_THROW(ostrel::shell::plugins::spawn_instance(dir / "missing", {}), ostrel::shell::Error);
  fs::remove_all(dir);
}
