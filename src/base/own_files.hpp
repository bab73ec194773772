#pragma once
// The files the program keeps in its data directory, named once for every place that creates
// them or must keep away from them: the settings store plugin (which may write only ".settings"
// and the "stores" folder) and the commands that write or read a file the user chose, which must
// never overwrite or read back the live database, its journals, the settings, the bridge's token,
// the instance lock or the instance socket.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::own_files {

inline constexpr std::string_view kDatabase = ".sqlite3";
// SQLite's companions of the database: NAME-wal, NAME-shm, NAME-journal.
inline constexpr std::array<std::string_view, 3> kDatabaseCompanions{"-wal", "-shm", "-journal"};
inline constexpr std::string_view kSettings = ".settings";
inline constexpr std::string_view kBridgeToken = "bridge-token";
inline constexpr std::string_view kInstanceLock = "instance.lock";
// The socket through which a later start reaches the running instance.
inline constexpr std::string_view kInstanceSocket = "instance.sock";
// An import's private staging databases: ".import-XXXXXX" and their companions.
inline constexpr std::string_view kStagingPrefix = ".import-";
// A file saved through a temporary one (the settings, the token) is written as NAME.tmp first.
inline constexpr std::string_view kSaveSuffix = ".tmp";
// Folders of the interface's own stores and of the web view's data.
inline constexpr std::string_view kStoresFolder = "stores";
inline constexpr std::string_view kWebViewFolder = "webview";

// Whether `name`, a file name in the data directory, is one of the program's own files, or one
// of their companions or temporary files.
bool is_own_name(std::string_view name);

// Why `target`, a file the user chose, must not be written or read by a command, or none: it is
// one of the program's own files in `data_dir` or lies in one of its folders, found through
// symbolic links and ".." (the folders are compared by device and inode), or it is the same file
// (device and inode) as one of them, which a hard or symbolic link elsewhere can be. An empty
// `data_dir` protects nothing.
std::optional<std::string> own_file_problem(const std::filesystem::path& target, const std::filesystem::path& data_dir);

}  // namespace ostrel::own_files
