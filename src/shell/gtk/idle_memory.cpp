#include "shell/gtk/idle_memory.hpp"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace ostrel::shell::gtk {
namespace {

// A mapping of a regular file that this process only reads, from /proc/self/smaps.
struct FileMapping {
  uintptr_t start = 0;
  uintptr_t end = 0;
  // Whether some page of it is a private copy (a relocation written at load time, a debugger's
  // breakpoint): such a page is not the file's any more, so the mapping may only be paged out.
  bool has_private_copies = false;
};

// The readable, unwritable mappings of regular files. Mappings of devices are left out: their
// pages are not a file's.
std::vector<FileMapping> read_only_file_mappings() {
  std::vector<FileMapping> found;
  FILE* smaps = std::fopen("/proc/self/smaps", "re");
  if (!smaps) return found;
  bool current = false;  // whether the mapping whose fields follow is in `found`
  char line[4096];
  while (std::fgets(line, sizeof line, smaps)) {
    uintptr_t start = 0, end = 0;
    char perms[5] = {};
    unsigned long long offset = 0;
    unsigned long inode = 0;
    char device[16] = {};
    int path_at = 0;
    if (std::sscanf(line, "%lx-%lx %4s %llx %15s %lu %n", &start, &end, perms, &offset, device, &inode, &path_at) >=
        6) {
      const char* path = line + path_at;
      current = inode != 0 && path[0] == '/' && std::strncmp(path, "/dev/", 5) != 0 && perms[0] == 'r' &&
                perms[1] != 'w';
      if (current) found.push_back({start, end, false});
    } else if (current && std::strncmp(line, "Anonymous:", 10) == 0) {
      found.back().has_private_copies = std::strtoull(line + 10, nullptr, 10) != 0;
    }
  }
  std::fclose(smaps);
  return found;
}

// The unwritable loadable segments (code, read-only data) of one loaded object.
struct LoadedObject {
  std::string name;  // empty for the program itself
  uintptr_t base = 0;
  bool patches_its_code = false;  // text relocations: its code pages are private copies
  std::vector<std::pair<uintptr_t, uintptr_t>> segments;
};

int collect_object(dl_phdr_info* info, size_t, void* out) {
  auto& objects = *static_cast<std::vector<LoadedObject>*>(out);
  const char* name = info->dlpi_name ? info->dlpi_name : "";
  // The program itself has no name; an object without a path (the kernel's vdso) is no file's.
  if (name[0] != '\0' && name[0] != '/') return 0;
  LoadedObject o{name, info->dlpi_addr, false, {}};
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_LOAD && (ph.p_flags & PF_W) == 0) {
      o.segments.emplace_back(info->dlpi_addr + ph.p_vaddr, info->dlpi_addr + ph.p_vaddr + ph.p_memsz);
    } else if (ph.p_type == PT_DYNAMIC) {
      // NOLINTNEXTLINE(performance-no-int-to-ptr): the loader gives the dynamic section as an address
      for (auto* d = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + ph.p_vaddr); d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_TEXTREL || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL) != 0))
          o.patches_its_code = true;
      }
    }
  }
  objects.push_back(std::move(o));
  return 0;
}

// Whether the object stays where it was found for the rest of the process: the program itself,
// or a library now marked never to be unloaded (it may have been unloaded since it was listed,
// or loaded again elsewhere). The libraries of a window are never unloaded anyway.
bool pin(const LoadedObject& o) {
  if (o.name.empty()) return true;
  void* handle = ::dlopen(o.name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  if (!handle) return false;
  link_map* map = nullptr;
  bool same = ::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_addr == o.base;
  ::dlclose(handle);  // the mark stays; this only returns the reference dlopen took
  return same;
}

void advise(uintptr_t start, uintptr_t end, int advice) {
  // The address comes from the kernel's or the loader's own account of this process as a number;
  // it names memory that exists, so casting it back to a pointer is the point.
  ::madvise(reinterpret_cast<void*>(start), end - start, advice);  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace

void release_idle_memory() noexcept {
  ::malloc_trim(0);
  try {
    std::vector<FileMapping> mappings = read_only_file_mappings();
#ifdef MADV_PAGEOUT
    // Reclaims the pages no other process maps, from the page cache too.
    for (const auto& m : mappings) advise(m.start, m.end, MADV_PAGEOUT);
#endif
    // The pages other processes map as well stay resident, and with them this process's share
    // of them, which grows as those processes end. The code and read-only data of the loaded
    // objects are dropped where they hold only the file's own pages: nothing written is lost, and
    // a page touched again is read back from the page cache. Only objects that stay mapped where
    // they are: memory that another thread unmapped and mapped anew meanwhile is left alone.
    std::vector<LoadedObject> objects;
    ::dl_iterate_phdr(&collect_object, &objects);
    auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    for (const auto& o : objects) {
      if (o.patches_its_code || o.segments.empty() || !pin(o)) continue;
      for (auto [seg_start, seg_end] : o.segments) {
        for (const auto& m : mappings) {
          // Whole pages of the segment only; its first and last may be shared with another.
          uintptr_t start = (std::max(seg_start, m.start) + page - 1) / page * page;
          uintptr_t end = std::min(seg_end, m.end) / page * page;
          if (!m.has_private_copies && start < end) advise(start, end, MADV_DONTNEED);
        }
      }
    }
  } catch (...) {
    // Out of memory: nothing more is handed back this time.
  }
}

}  // namespace ostrel::shell::gtk
