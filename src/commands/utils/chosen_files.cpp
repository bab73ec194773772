// The files the user chooses in a dialog, as the file commands write and read them: never one of
// the program's own, never anything but a regular file, and written so that a failure leaves the
// chosen file as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/own_files.hpp"
#include "commands/utils/utils.hpp"

namespace ostrel::commands::utils {
namespace {

std::error_code last_os_error() { return std::error_code(errno, std::generic_category()); }

std::string kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

CommandError not_regular(const std::filesystem::path& path, mode_t mode) {
  return CommandError("\"" + path_text(path) + "\" is " + kind_of(mode) + ", not a regular file; choose a file");
}

void remove_with_companions(const std::filesystem::path& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix, ec);
}

}  // namespace

void refuse_own_file(const shell::AppHandle& app, const std::filesystem::path& path) {
  if (auto problem = own_files::own_file_problem(path, app.data_dir())) throw CommandError(*problem);
}

ChosenFileReader::ChosenFileReader(const std::filesystem::path& path) {
  // Without O_NONBLOCK, opening a named pipe waits for a writer; the kind is judged on what was
  // opened, so the name cannot be swapped in between.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) throw CommandError(sqlite3_errstr(SQLITE_CANTOPEN));
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    auto ec = last_os_error();
    ::close(fd_);
    throw CommandError::from_io(ec);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd_);
    throw not_regular(path, st.st_mode);
  }
}

ChosenFileReader::~ChosenFileReader() { ::close(fd_); }

size_t ChosenFileReader::read_start(char* buffer, size_t size) const {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd_, buffer + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw CommandError::from_io(last_os_error());
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

void write_chosen_file(const shell::AppHandle& app, const std::filesystem::path& target,
                       const std::function<void(const std::filesystem::path& temp, int fd)>& write,
                       const char* cannot_create) {
  refuse_own_file(app, target);
  struct stat existing {};
  bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) throw not_regular(target, existing.st_mode);
  auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw cannot_create ? CommandError(cannot_create) : CommandError::from_io(last_os_error());
  std::filesystem::path temp(pattern);
  try {
    // A new file is private (it holds the user's activity); a replaced one keeps its mode.
    if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0) throw CommandError::from_io(last_os_error());
    write(temp, fd);
    if (::fsync(fd) != 0) throw CommandError::from_io(last_os_error());
    int rc = ::close(fd);
    fd = -1;
    if (rc != 0) throw CommandError::from_io(last_os_error());
    if (::rename(temp.c_str(), target.c_str()) != 0) throw CommandError::from_io(last_os_error());
  } catch (...) {
    if (fd >= 0) ::close(fd);
    remove_with_companions(temp);
    throw;
  }
}

}  // namespace ostrel::commands::utils
