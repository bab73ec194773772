#include "base/own_files.hpp"

#include <sys/stat.h>

#include <system_error>

namespace ostrel::own_files {
namespace {

struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId&) const = default;
};

// The file a path names, following symbolic links; none when it does not exist.
std::optional<FileId> id_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

bool is_own_folder(std::string_view name) { return name == kStoresFolder || name == kWebViewFolder; }

// The names that `is_own_name` accepts without a pattern.
template <class Visit>
void for_each_fixed_name(Visit visit) {
  std::string database(kDatabase);
  visit(database);
  for (auto companion : kDatabaseCompanions) visit(database + std::string(companion));
  visit(std::string(kInstanceSocket));
  for (auto name : {kSettings, kBridgeToken, kInstanceLock}) {
    visit(std::string(name));
    visit(std::string(name) + std::string(kSaveSuffix));
  }
}

}  // namespace

bool is_own_name(std::string_view name) {
  if (name.starts_with(kStagingPrefix) || is_own_folder(name)) return true;
  bool own = false;
  for_each_fixed_name([&](const std::string& fixed) { own = own || fixed == name; });
  return own;
}

std::optional<std::string> own_file_problem(const std::filesystem::path& target,
                                            const std::filesystem::path& data_dir) {
  if (data_dir.empty()) return std::nullopt;
  auto dir = id_of(data_dir);
  if (!dir) return std::nullopt;
  const std::string refusal = "\"" + target.string() + "\" is one of Ostrel's own files in its data directory (" +
                              data_dir.string() + "); choose a file elsewhere";
  // The same file as one of ours, under whatever name or link.
  if (auto file = id_of(target)) {
    bool same = false;
    auto compare = [&](const std::filesystem::path& own) {
      auto id = id_of(own);
      same = same || (id && *id == *file);
    };
    for_each_fixed_name([&](const std::string& name) { compare(data_dir / name); });
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(data_dir, ec)) {
      if (entry.path().filename().string().starts_with(kStagingPrefix)) compare(entry.path());
    }
    if (same || *file == *dir) return refusal;
  }
  // A name of ours in the data directory, or anything in one of its folders, whether it exists
  // or not: the folders from the target up to the root are compared with the data directory.
  std::error_code ec;
  auto absolute = std::filesystem::absolute(target, ec);
  if (ec) return std::nullopt;
  std::string below = absolute.filename().string();  // the part just below the folder compared
  bool direct = true;                                // whether that part is the target itself
  for (auto folder = absolute.parent_path();; folder = folder.parent_path()) {
    if (auto id = id_of(folder); id && *id == *dir) {
      if (direct ? is_own_name(below) : is_own_folder(below)) return refusal;
      break;
    }
    if (folder.empty() || folder == folder.root_path()) break;
    below = folder.filename().string();
    direct = false;
  }
  return std::nullopt;
}

}  // namespace ostrel::own_files
