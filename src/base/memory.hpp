#pragma once
// Handing memory back to the system after an operation that took much of it.
#include "base/sqlite.hpp"

namespace ostrel {

// After an operation that allocated much and has freed it again (a data collection upload, a
// re-match, an import or export), returns the allocator's free pages to the system, so the
// resident size falls back to what the program keeps. Does nothing where the C library offers no
// way to do so.
void release_free_memory();

// The same for the database connection, which the caller holds: frees its unused page cache and
// maps the database file afresh, so the pages of the file that an operation over all of it read
// through the mapping stop counting as resident (the mapping's size limit stays as it was).
void release_database_memory(sqlite::Connection& db);

}  // namespace ostrel
