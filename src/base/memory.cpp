#include "base/memory.hpp"

#include <cstdlib>  // brings in the C library's feature macros (__GLIBC__)
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ostrel {

void release_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void release_database_memory(sqlite::Connection& db) {
  db.execute_batch("PRAGMA shrink_memory");
  auto current = db.prepare("PRAGMA mmap_size");
  if (!current.step()) return;
  int64_t limit = current.column_int64(0);
  current.reset();
  if (limit <= 0) return;
  // Setting the limit to 0 and back drops the current mapping and keeps the same limit.
  db.execute_batch("PRAGMA mmap_size = 0");
  db.execute_batch("PRAGMA mmap_size = " + std::to_string(limit));
}

}  // namespace ostrel
