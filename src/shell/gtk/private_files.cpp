/*
 * Gives the program a directory that only this user can enter, and writes files into it that a
 * reader sees whole or not at all. The directory comes from the session's runtime directory when
 * that is an absolute path, and otherwise is made fresh under the temporary directory.
 */
#include "shell/gtk/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "shell/services.hpp"

namespace ostrel::shell::gtk {
namespace {

// A directory of ours alone: not a link, owned by this user, entered by nobody else.
bool is_own_private_dir(const std::filesystem::path& dir) {
  struct stat st {};
  // lstat reports a link as a link, so a link to a directory fails S_ISDIR. Any group or other
  // permission bit fails the check too, so mode 0750 is refused.
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0;
}

}  // namespace

std::filesystem::path private_runtime_dir(const std::string& identifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    auto dir = std::filesystem::path(runtime) / identifier;
    // EEXIST is accepted so an existing directory is reused, but only if the check below approves
    // it.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      throw Error("cannot create " + dir.string() + ": " + std::strerror(errno));
    }
    if (!is_own_private_dir(dir)) throw Error(dir.string() + " is not a private directory of this user");
    return dir;
  }
  // No runtime directory: one of our own below the temporary directory, made fresh.
  auto pattern = (std::filesystem::temp_directory_path() / (identifier + "-XXXXXX")).string();
  // mkdtemp fills in the six X characters in place and creates the directory with mode 0700.
  if (!::mkdtemp(pattern.data()))
    throw Error("cannot create a private directory: " + std::string(std::strerror(errno)));
  return pattern;
}

std::filesystem::path write_private_file(const std::filesystem::path& dir, const std::string& name,
                                         std::string_view bytes) {
  auto target = dir / name;
  auto temporary = (dir / ("." + name + "-XXXXXX")).string();
  // The temporary file sits in the target's own directory, so the rename below stays on one
  // filesystem.
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) throw Error("cannot write " + target.string() + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero write or a failed write ends the loop. The shortfall in done then makes ok false.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool closed = ::close(fd) == 0;
  bool ok = done == bytes.size() && closed;
  if (!ok || ::rename(temporary.c_str(), target.c_str()) != 0) {
    // errno is saved before unlink, which can overwrite it.
    int e = errno;
    ::unlink(temporary.c_str());
    throw Error("cannot write " + target.string() + ": " + std::strerror(e));
  }
  return target;
}

}  // namespace ostrel::shell::gtk
