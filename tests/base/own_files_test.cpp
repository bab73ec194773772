/*
 * Checks `own_file_problem`, which takes a path and the data directory and returns a message when
 * the path reaches one of the program's own files, or nothing when it does not. `Dirs` lays out a
 * temporary data directory holding such files, next to a user file outside it. The test then adds
 * a directory link, a file link and a hard link, and checks many spellings of each path. Some
 * listed files are never created, so the check works for files that are not there yet. An empty
 * data directory refuses nothing.
 */
#include "base/own_files.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace fs = std::filesystem;
using ostrel::own_files::own_file_problem;

namespace {

struct Dirs {
  // The root is named from the process id, so concurrent runs do not clash.
  fs::path root = fs::temp_directory_path() / ("ostrel-own-" + std::to_string(::getpid()));
  fs::path data = root / "data";
  fs::path elsewhere = root / "elsewhere";
  Dirs() {
    // Clearing first removes a tree left by an earlier run, so the links created below cannot
    // already exist.
    fs::remove_all(root);
    fs::create_directories(data / "stores");
    fs::create_directories(elsewhere);
    for (const char* name : {".sqlite3", ".sqlite3-wal", ".settings", "bridge-token", "instance.lock", ".import-x1"})
      std::ofstream(data / name) << "own";
    std::ofstream(elsewhere / "mine.sqlite3") << "mine";
  }
  ~Dirs() { fs::remove_all(root); }
};

}  // namespace

// The program's files are found under any spelling that reaches them; the user's files, in the
// data directory too, are not refused.
TEST(OwnFiles, FoundThroughLinksAndDotsButOtherFilesPass) {
  Dirs d;
  fs::create_directory_symlink(d.data, d.elsewhere / "dir-link");
  // A hard link has no link to follow back, so the check must match it as the same file.
  fs::create_hard_link(d.data / ".sqlite3", d.elsewhere / "hard-link");
  fs::create_symlink(d.data / "instance.lock", d.elsewhere / "file-link");
  // This link lives inside the data directory but points at the user's file, so it must pass: what
  // counts is where a path leads, not where it is written.
  fs::create_symlink(d.elsewhere / "mine.sqlite3", d.data / "link-to-mine");
  const std::pair<fs::path, bool> cases[] = {
      {d.data / ".sqlite3", true},
      {d.data / ".sqlite3-wal", true},
      {d.data / ".sqlite3-shm", true},  // not there now, the database's all the same
      {d.data / ".sqlite3-journal", true},
      {d.data / ".settings", true},
      {d.data / ".settings.tmp", true},
      {d.data / "bridge-token", true},
      {d.data / "instance.lock", true},
      {d.data / "instance.sock", true},
      {d.data / ".import-x1", true},
      {d.data / ".import-new", true},
      {d.data / "stores" / "ui.json", true},
      {d.data / "webview" / "cache" / "x", true},
      {d.data / "stores" / ".." / ".settings", true},
      {d.elsewhere / ".." / "data" / "bridge-token", true},
      {d.elsewhere / "dir-link" / ".sqlite3-wal", true},
      {d.elsewhere / "dir-link" / "stores" / "x", true},
      {d.elsewhere / "hard-link", true},
      {d.elsewhere / "file-link", true},
      {d.data, true},
      {d.data / "export.sqlite3", false},
      {d.data / "storesx", false},
      {d.data / "stores" / ".." / "export.json", false},
      {d.data / "link-to-mine", false},
      {d.elsewhere / "mine.sqlite3", false},
      {d.elsewhere / ".sqlite3", false},
      {d.elsewhere / "new.json", false},
  };
  for (const auto& [path, refused] : cases) {
    auto problem = own_file_problem(path, d.data);
    EXPECT_EQ(problem.has_value(), refused) << path;
    if (problem) {
      // Every refusal carries the same recognisable phrase.
      EXPECT_NE(problem->find("Ostrel's own files"), std::string::npos) << *problem;
    }
  }
  EXPECT_FALSE(own_file_problem(d.data / ".sqlite3", fs::path()));  // nothing to protect
}
