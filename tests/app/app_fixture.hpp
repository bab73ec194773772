/*
 * Gives each test a fresh directory of its own and a handle wired to it. TempDir is wiped and
 * recreated on construction and removed on destruction; make_app builds a context whose data
 * directory, settings stores and registered state all point at that directory.
 */
#pragma once
// A temporary data directory and an application handle over it, with AppState registered.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "shell/app_handle.hpp"
#include "shell/settings_store.hpp"
#include "state/app_state.hpp"

namespace ostrel::apptest {

class TempDir {
 public:
  TempDir() {
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id plus suite and test name keeps concurrent runs and separate tests apart.
    path_ = std::filesystem::temp_directory_path() /
            ("ostrel-app-" + std::to_string(getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    // Clears what an earlier run under the same name left behind.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& text) {
  // Truncates, so the file then holds exactly `text`.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

inline shell::AppHandle make_app(const std::filesystem::path& data_dir, std::shared_ptr<AppState> state,
                                 const std::string& version = "0.17.26") {
  auto ctx = std::make_shared<shell::AppContext>();
  ctx->data_dir = data_dir;
  ctx->package.version = version;
  ctx->stores = std::make_shared<shell::StoreCollection>(data_dir);
  ctx->managed.manage(std::move(state));
  return shell::AppHandle(ctx);
}

}  // namespace ostrel::apptest
