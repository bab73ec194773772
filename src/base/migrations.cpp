#include "base/migrations.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>

namespace ostrel::migrations {
namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

const TreeNode* direct_child_file(const TreeNode& dir, std::string_view name) {
  for (const auto& child : dir.children) {
    if (!child.is_directory() && child.name() == name) return &child;
  }
  return nullptr;
}

// The id part of a directory name: an unsigned decimal, leading zeros and a leading '+' allowed.
uint64_t parse_id(const std::string& name, std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) throw LoaderError(name + " has an incorrect migration id: the id is empty");
  uint64_t value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9')
      throw LoaderError(name + " has an incorrect migration id: the id is not a decimal number");
    auto digit = static_cast<uint64_t>(ch - '0');
    if (value > (UINT64_MAX - digit) / 10)
      throw LoaderError(name + " has an incorrect migration id: the id is too large");
    value = value * 10 + digit;
  }
  return value;
}

TreeNode* find_or_add_directory(TreeNode& parent, const std::string& path, std::string_view name) {
  for (auto& child : parent.children) {
    if (child.is_directory() && child.name() == name) return &child;
  }
  parent.children.push_back(TreeNode::directory(path));
  return &parent.children.back();
}

void sort_tree(TreeNode& node) {
  std::sort(node.children.begin(), node.children.end(),
            [](const TreeNode& a, const TreeNode& b) { return a.name() < b.name(); });
  for (auto& child : node.children) sort_tree(child);
}

}  // namespace

TreeNode TreeNode::directory(std::string path, std::vector<TreeNode> children) {
  TreeNode n;
  n.kind = Kind::Directory;
  n.path = std::move(path);
  n.children = std::move(children);
  return n;
}

TreeNode TreeNode::file(std::string path, std::string contents) {
  TreeNode n;
  n.kind = Kind::File;
  n.path = std::move(path);
  n.contents = std::move(contents);
  return n;
}

std::string TreeNode::name() const {
  auto pos = path.rfind('/');
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

TreeNode tree_from_files(std::span<const embedded::File> files) {
  TreeNode root = TreeNode::directory("");
  for (const auto& f : files) {
    std::string_view path = f.path;
    if (path.empty()) continue;
    TreeNode* dir = &root;
    size_t start = 0;
    for (;;) {
      size_t slash = path.find('/', start);
      if (slash == std::string_view::npos) break;
      dir = find_or_add_directory(*dir, std::string(path.substr(0, slash)), path.substr(start, slash - start));
      start = slash + 1;
    }
    dir->children.push_back(TreeNode::file(std::string(path), std::string(f.bytes)));
  }
  sort_tree(root);
  return root;
}

std::vector<MigrationEntry> load_migrations(const TreeNode& root) {
  const size_t count = static_cast<size_t>(
      std::count_if(root.children.begin(), root.children.end(), [](const TreeNode& c) { return c.is_directory(); }));
  std::vector<std::optional<MigrationEntry>> slots(count);

  for (const auto& dir : root.children) {
    if (!dir.is_directory()) continue;  // folder metadata and other stray files
    const std::string name = dir.name();
    if (name.empty() || name == "." || name == "..") {
      throw LoaderError("Could not get the directory name of migration path \"" + dir.path + "\"");
    }

    const TreeNode* up = direct_child_file(dir, "up.sql");
    if (!up) throw LoaderError("Missing upward migration file for migration " + name);
    if (!is_valid_utf8(up->contents)) throw LoaderError("Could not load contents from " + name + "/up.sql");
    const TreeNode* down = direct_child_file(dir, "down.sql");
    if (down && !is_valid_utf8(down->contents)) throw LoaderError("Could not load contents from " + name + "/down.sql");

    auto hyphen = name.find('-');
    if (hyphen == std::string::npos) throw LoaderError("Could not extract migration id from file name " + name);
    uint64_t id = parse_id(name, std::string_view(name).substr(0, hyphen));
    if (id == 0) throw LoaderError(name + " has an incorrect migration id: migration id cannot be 0");
    if (id > count) throw LoaderError("Migration ids must be consecutive numbers");
    auto& slot = slots[id - 1];
    if (slot) throw LoaderError("Multiple migrations detected for migration id: " + std::to_string(id));
    slot = MigrationEntry{up->contents, down ? down->contents : std::string(), name};
  }
  if (count == 0) throw LoaderError("Directory does not contain any migration files");

  std::vector<MigrationEntry> list;
  list.reserve(count);
  for (auto& slot : slots) list.push_back(std::move(*slot));
  return list;
}

std::vector<MigrationEntry> embedded_migrations() {
  // The embedded tree never changes, so it is checked once; every caller gets its own copy.
  static const std::vector<MigrationEntry> list = load_migrations(tree_from_files(embedded::migrations()));
  return list;
}

void apply_pending_migrations(const std::vector<MigrationEntry>& migrations, sqlite::Connection& conn) {
  const int64_t latest = static_cast<int64_t>(migrations.size());
  const int64_t current = conn.user_version();
  if (current == latest) return;
  if (current > latest) {
    throw MigrationError("The database is at schema version " + std::to_string(current) +
                         ", newer than the latest version this program knows (" + std::to_string(latest) +
                         "); it was left unchanged");
  }
  if (current < 0) {
    throw MigrationError("The database has an invalid schema version " + std::to_string(current) +
                         "; it was left unchanged");
  }

  sqlite::Transaction tx(conn, "BEGIN DEFERRED");
  for (int64_t k = current; k < latest; ++k) {
    const auto& m = migrations[static_cast<size_t>(k)];
    try {
      conn.execute_batch(m.up);
    } catch (const sqlite::Error&) {
      std::throw_with_nested(MigrationError("Could not apply migration " + m.label, m.up));
    }
  }
  conn.execute_batch("PRAGMA user_version = " + std::to_string(latest));
  tx.commit();
}

void bring_to_latest(sqlite::Connection& conn, const std::vector<MigrationEntry>& migrations) {
  // Write-ahead logging lets readers and the writer work side by side; foreign keys stay off while
  // the migrations rebuild tables, or dropping an old table would cascade into its dependants.
  conn.execute_batch("PRAGMA journal_mode = 'WAL'");
  conn.execute_batch("PRAGMA foreign_keys = 'OFF'");
  conn.execute_batch("PRAGMA synchronous = 'NORMAL'");
  conn.execute_batch("PRAGMA temp_store = 'MEMORY'");
  conn.execute_batch("PRAGMA mmap_size = 50000000");
  conn.execute_batch("PRAGMA wal_checkpoint = 'truncate'");

  apply_pending_migrations(migrations, conn);

  // Date-range queries over triggers and the lookups of a trigger's keywords need these on a year
  // of data, the lookups of a keyword's categories (and the cascade when a keyword goes) on a large
  // catalogue. They do not count as a migration: the schema level stays the list's length.
  // The spans are indexed by their end: a window's spans end inside it, and a keyword's page lists
  // its spans by their end, so walking them in that order finds the first pages' rows without
  // reading every span of the keyword. One index on the span times is all a span's write pays for;
  // the one on their start that files made before carry is dropped.
  conn.execute_batch("CREATE INDEX IF NOT EXISTS triggers_date_to_index ON triggers (date_to)");
  conn.execute_batch("DROP INDEX IF EXISTS triggers_date_from_index");
  conn.execute_batch("CREATE INDEX IF NOT EXISTS trigger_keywords_trigger_id_index ON trigger_keywords (trigger_id)");
  conn.execute_batch("CREATE INDEX IF NOT EXISTS category_keywords_keyword_id_index ON category_keywords (keyword_id)");
  // The keyword sync reads the first keywords not yet submitted in every pass; this holds only
  // those, so the read does not walk a whole large catalogue of submitted ones.
  conn.execute_batch("CREATE INDEX IF NOT EXISTS keywords_unsubmitted_index ON keywords (id) WHERE submitted = FALSE");
  // The keyword and productivity reports sum the seconds of each keyword's days; with the seconds
  // in the index they read no table row.
  conn.execute_batch(
      "CREATE INDEX IF NOT EXISTS daily_keyword_reports_keyword_date_seconds_index "
      "ON daily_keyword_reports (keyword_id, date_created, seconds)");

  conn.execute_batch("PRAGMA foreign_keys = 'ON'");
  conn.execute_batch("PRAGMA optimize");
}

void bring_to_latest(sqlite::Connection& conn) { bring_to_latest(conn, embedded_migrations()); }

sqlite::Connection open_migrated_in_memory() {
  auto conn = sqlite::Connection::open_in_memory();
  bring_to_latest(conn);
  return conn;
}

}  // namespace ostrel::migrations
