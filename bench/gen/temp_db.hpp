#pragma once
// A database path in a private temporary folder of this bench process, with no file (nor
// write-ahead log) left from an earlier run.
#include <unistd.h>

#include <filesystem>
#include <string>

namespace ostrel::bench {

inline std::filesystem::path temp_db(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / ("ostrel-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto path = dir / name;
  std::filesystem::remove(path);
  std::filesystem::remove(path.string() + "-wal");
  std::filesystem::remove(path.string() + "-shm");
  return path;
}

}  // namespace ostrel::bench
