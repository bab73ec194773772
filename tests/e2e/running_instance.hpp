#pragma once
// A data directory of its own for the real binary, and the binary running on it headless.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "child_process.hpp"

namespace e2e {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct DataDir {
  fs::path path = fs::temp_directory_path() /
                  ("ostrel-e2e-" + std::to_string(::getpid()) + "-" +
                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  DataDir() { fs::create_directories(path); }
  ~DataDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  // Every outside service points at a closed loopback port; no display.
  std::map<std::string, std::string> env() const {
    return {{"OSTREL_DATA_DIR", path.string()},
            {"OSTREL_WEB_SERVICE_URL", "http://127.0.0.1:9"},
            {"OSTREL_UPDATE_ENDPOINT", "http://127.0.0.1:9/latest.json"},
            {"XDG_RUNTIME_DIR", path.string()}};
  }
  std::string token() const {
    std::ifstream in(path / "bridge-token");
    std::string t;
    in >> t;
    return t;
  }
};

struct Running {
  e2e::Child child;
  int port = 0;
  std::string code;
  explicit Running(const DataDir& dir, std::vector<std::string> args = {"--headless"})
      : Running(dir.env(), std::move(args)) {}
  // With an environment of its own (a DataDir's with more set, such as a display).
  explicit Running(const std::map<std::string, std::string>& env, std::vector<std::string> args = {"--headless"})
      : child(std::move(args), env) {
    std::string line = child.read_line_starting("Ostrel is listening on ", 20s);
    std::smatch m;
    static const std::regex re(R"(^Ostrel is listening on http://127\.0\.0\.1:(\d+)/\?code=([0-9a-f]{64})$)");
    if (std::regex_match(line, m, re)) {
      port = std::stoi(m[1]);
      code = m[2];
    }
  }
};

}  // namespace e2e
