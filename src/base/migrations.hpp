#pragma once
// Database migrations: the embedded `migrations/` tree, the loader that turns a tree into the
// ordered migration list, and the runner that brings a connection to the latest schema level.
//
// A migration is a directory "<id>-<name>" holding "up.sql" (and optionally "down.sql"); entry k
// of the list is migration k. `PRAGMA user_version` is the only record of applied migrations.
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/embedded.hpp"
#include "base/sqlite.hpp"

namespace ostrel::migrations {

struct MigrationEntry {
  std::string up;
  std::string down;   // empty when the directory has no "down.sql"
  std::string label;  // the directory name, id and hyphen included
};

// One node of a directory tree held in memory. Paths are relative to the root and '/'-separated;
// the root itself has the empty path. A directory's children are in text order of their names.
struct TreeNode {
  enum class Kind { Directory, File };
  Kind kind = Kind::Directory;
  std::string path;
  std::string contents;            // files only
  std::vector<TreeNode> children;  // directories only

  static TreeNode directory(std::string path, std::vector<TreeNode> children = {});
  static TreeNode file(std::string path, std::string contents);
  bool is_directory() const { return kind == Kind::Directory; }
  // The last component of the path ("" for the root).
  std::string name() const;
};

// Builds the tree from a flat list of files (directories are implied by the paths).
TreeNode tree_from_files(std::span<const embedded::File> files);

// A tree that breaks the naming rule: one message naming the directory and the rule.
class LoaderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The migration list of a tree, in id order. Throws LoaderError.
std::vector<MigrationEntry> load_migrations(const TreeNode& root);

// The migration list of the tree compiled into the program. Throws LoaderError.
std::vector<MigrationEntry> embedded_migrations();

// A failure of the runner: a database ahead of the list, or a script that failed (the SQLite
// error is nested, and `script()` holds the failing script's text).
class MigrationError : public std::runtime_error {
 public:
  explicit MigrationError(const std::string& message, std::string script = {})
      : std::runtime_error(message), script_(std::move(script)) {}
  const std::string& script() const { return script_; }

 private:
  std::string script_;
};

// Reads `user_version` as the number of applied migrations and applies the rest in one deferred
// transaction, then sets `user_version` to the list's length. A database ahead of the list fails
// before any change; a failing script rolls everything back to the previous level.
void apply_pending_migrations(const std::vector<MigrationEntry>& migrations, sqlite::Connection& conn);

// What start-up does to a freshly opened connection: the first pragmas (WAL, foreign keys off, ...),
// the pending migrations, the lookup indexes, then the remaining pragmas (foreign keys on, optimize).
void bring_to_latest(sqlite::Connection& conn, const std::vector<MigrationEntry>& migrations);
void bring_to_latest(sqlite::Connection& conn);  // with the embedded list

// A private in-memory database at the latest level, set up as start-up sets up the file.
sqlite::Connection open_migrated_in_memory();

}  // namespace ostrel::migrations
