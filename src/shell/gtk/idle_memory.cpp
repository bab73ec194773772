#include "shell/gtk/idle_memory.hpp"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace ostrel::shell::gtk {

void release_idle_memory() noexcept {
  ::malloc_trim(0);
#ifdef MADV_PAGEOUT
  FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) return;
  char line[4096];
  while (std::fgets(line, sizeof line, maps)) {
    uintptr_t start = 0, end = 0;
    char perms[5] = {};
    unsigned long long offset = 0;
    unsigned inode = 0;
    char device[16] = {};
    int path_at = 0;
    if (std::sscanf(line, "%lx-%lx %4s %llx %15s %u %n", &start, &end, perms, &offset, device, &inode, &path_at) < 6) {
      continue;
    }
    // Clean pages of files only (code, read-only data): nothing written is thrown away, and a
    // page that is needed again is simply read back.
    if (inode == 0 || line[path_at] != '/' || perms[1] == 'w' || perms[0] != 'r') continue;
    // The address comes from the kernel's own map of this process as a number; it names a mapping that
    // exists, so casting it back to a pointer is the point.
    ::madvise(reinterpret_cast<void*>(start), end - start, MADV_PAGEOUT);  // NOLINT(performance-no-int-to-ptr)
  }
  std::fclose(maps);
#endif
}

}  // namespace ostrel::shell::gtk
