#pragma once
// Runs the real `ostrel` binary (or another build of it) as a child process with its own
// environment, reading its standard output and error.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

inline std::string binary() { return std::string(OSTREL_BINARY_DIR) + "/ostrel"; }

class Child {
 public:
  Child(std::vector<std::string> args, const std::map<std::string, std::string>& env,
        const std::string& program = binary()) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      std::string key = kv.substr(0, kv.find('='));
      if (!env.count(key) && key != "DISPLAY" && key != "WAYLAND_DISPLAY") env_text.push_back(kv);
    }
    for (auto& [k, v] : env) env_text.push_back(k + "=" + v);
    args.insert(args.begin(), program);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Child() {
    if (!status_) {
      ::kill(pid_, SIGKILL);
      wait_for_exit(std::chrono::seconds(5));
    }
    ::close(out_);
    ::close(err_);
  }

  // Reads standard output until a line starting with `prefix`; empty on timeout or exit.
  std::string read_line_starting(const std::string& prefix, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      size_t start = 0;
      for (size_t nl; (nl = stdout_.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string line = stdout_.substr(start, nl - start);
        if (line.rfind(prefix, 0) == 0) return line;
      }
      if (std::chrono::steady_clock::now() >= deadline || !pump(std::chrono::milliseconds(100))) return "";
    }
  }

  // Reads until standard error holds `text`; false on timeout or when both streams closed first.
  bool wait_for_err(const std::string& text, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (stderr_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= deadline || !pump(std::chrono::milliseconds(100)))
        return stderr_.find(text) != std::string::npos;
    }
    return true;
  }

  // Waits for the exit; the status as `waitpid` reports it, or nothing on timeout.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_) {
      int st = 0;
      pid_t r = ::waitpid(pid_, &st, WNOHANG);
      if (r == pid_) {
        status_ = st;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      pump(std::chrono::milliseconds(50));
    }
    while (pump(std::chrono::milliseconds(0))) {
    }
    return status_;
  }
  // The exit code, or 128 + the signal that ended it.
  std::optional<int> exit_code(std::chrono::milliseconds timeout) {
    auto st = wait_for_exit(timeout);
    if (!st) return std::nullopt;
    return WIFEXITED(*st) ? WEXITSTATUS(*st) : 128 + WTERMSIG(*st);
  }

  void signal(int sig) { ::kill(pid_, sig); }
  pid_t pid() const { return pid_; }
  const std::string& out() const { return stdout_; }
  const std::string& err() const { return stderr_; }

 private:
  // Reads what is there; false once both streams are closed.
  bool pump(std::chrono::milliseconds wait) {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(wait.count())) <= 0) return !(out_eof_ && err_eof_);
    char buf[4096];
    if (fds[0].revents) {
      ssize_t n = ::read(out_, buf, sizeof buf);
      if (n > 0) stdout_.append(buf, n);
      else out_eof_ = true;
    }
    if (fds[1].revents) {
      ssize_t n = ::read(err_, buf, sizeof buf);
      if (n > 0) stderr_.append(buf, n);
      else err_eof_ = true;
    }
    return !(out_eof_ && err_eof_);
  }

  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  bool out_eof_ = false, err_eof_ = false;
  std::string stdout_, stderr_;
  std::optional<int> status_;
};

}  // namespace e2e
