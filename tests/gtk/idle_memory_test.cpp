// Handing back idle memory: the code pages another process maps as well leave this process's
// resident set and read back unchanged, and a read-only mapping's written pages keep what was
// written.
#include "shell/gtk/idle_memory.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Mapping {
  uintptr_t start = 0, end = 0;
  long long rss_kb = -1;
};

// The mapping of /proc/self/smaps that holds `address`, with its resident size.
Mapping mapping_at(uintptr_t address) {
  std::ifstream smaps("/proc/self/smaps");
  Mapping found, current;
  for (std::string line; std::getline(smaps, line);) {
    uintptr_t start = 0, end = 0;
    // A mapping's first line starts with its range; its fields start with a name and a colon.
    std::string first = line.substr(0, line.find(' '));
    if (!first.empty() && first.back() != ':' && std::sscanf(line.c_str(), "%lx-%lx", &start, &end) == 2) {
      current = {start, end, -1};
    } else if (line.rfind("Rss:", 0) == 0 && current.start <= address && address < current.end) {
      found = current;
      found.rss_kb = std::stoll(line.substr(4));
    }
  }
  return found;
}

// Reads every byte of [start, end), so each page is resident in the process that reads.
uint64_t checksum(uintptr_t start, uintptr_t end) {
  uint64_t sum = 0;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the range is a mapping of this process
  for (auto* p = reinterpret_cast<const volatile unsigned char*>(start);
       p < reinterpret_cast<const unsigned char*>(end); ++p) {
    sum = sum * 31 + *p;
  }
  return sum;
}

}  // namespace

TEST(IdleMemory, CodePagesSharedWithAnotherProcessLeaveAndReadBackUnchanged) {
  // The code of a library that nothing runs while it is measured: code the test itself runs
  // after the hand-back is read back at once, and the kernel maps a fault's neighbours with it.
  void* zlib = ::dlopen("libz.so.1", RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(zlib, nullptr) << "the window's libraries load the compression library";
  Mapping code = mapping_at(reinterpret_cast<uintptr_t>(::dlsym(zlib, "zlibVersion")));
  ASSERT_GT(code.end, code.start);
  uint64_t before = checksum(code.start, code.end);

  // A child maps the same pages, as another program using the same library does.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    checksum(code.start, code.end);
    char c = 1;
    if (::write(ready[1], &c, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);

  long long resident = mapping_at(code.start).rss_kb;
  ostrel::shell::gtk::release_idle_memory();
  long long after = mapping_at(code.start).rss_kb;
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);

  long long size_kb = static_cast<long long>(code.end - code.start) / 1024;
  EXPECT_GT(resident, size_kb * 9 / 10) << "the code was not resident to begin with";
  EXPECT_LT(after, resident / 4) << "of " << size_kb << " kB";
  EXPECT_EQ(checksum(code.start, code.end), before);
  ::dlclose(zlib);
}

TEST(IdleMemory, WrittenPagesOfAReadOnlyMappingKeepWhatWasWritten) {
  fs::path file = fs::temp_directory_path() / ("ostrel-idle-memory-" + std::to_string(::getpid()));
  std::string page(static_cast<size_t>(::sysconf(_SC_PAGESIZE)), 'f');
  std::ofstream(file) << page << page;
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Written once, then read-only: as the loader does with the relocated data of a library.
  auto* mapped = static_cast<char*>(::mmap(nullptr, 2 * page.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0));
  ::close(fd);
  ASSERT_NE(mapped, MAP_FAILED);
  std::memcpy(mapped, "written", 7);
  ASSERT_EQ(::mprotect(mapped, 2 * page.size(), PROT_READ), 0);
  EXPECT_EQ(mapped[page.size()], 'f');  // the second page is the file's own

  ostrel::shell::gtk::release_idle_memory();

  EXPECT_EQ(std::string(mapped, 8), "writtenf");
  EXPECT_EQ(mapped[page.size()], 'f');
  ::munmap(mapped, 2 * page.size());
  fs::remove(file);
}
