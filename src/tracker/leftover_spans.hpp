#pragma once
// Spans an older build left unstored in its span file (".span-journal" in the data folder): that
// build appended each closed span to the file as one line of JSON and stored them later, many at a
// time. Start-up stores what such a file holds once, in one transaction, and removes the file;
// spans are stored straight into the database since.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <utility>

#include "base/local_time.hpp"
#include "base/sqlite.hpp"
#include "tracker/span_writers.hpp"

namespace ostrel::tracker {

inline constexpr const char* kLeftoverSpansFileName = ".span-journal";

// What a file larger than this holds is not read (the older build never let it grow past 16 MiB).
inline constexpr uint64_t kMaxLeftoverFileBytes = 16 * 1024 * 1024;

// Reads one line of the file (without its line end): its sequence number and the span. Throws
// `std::invalid_argument` saying what is wrong: not a record, a field of the wrong kind, a
// sequence number out of range, an end not after the start, seconds that disagree with the two
// instants, instants before 2000 or after `latest_end`.
std::pair<int64_t, ClosedSpan> decode_leftover_span(std::string_view line, local_time::Instant latest_end);

// Stores the spans of the file at `path`, if there is one, into `db` and removes it. Each record
// is checked first: a record that is damaged or would book time that never happened is skipped
// with a line on standard error, and its neighbours are stored. Records the database already
// holds (the older build kept the sequence number of the last one it stored in the table
// `span_journal`) are skipped too, so a crash before the removal stores nothing twice. A file over
// the size bound, or one that is not a plain file, is set aside unread under its name with
// ".refused" added. Never throws: when the spans cannot be stored now (the database busy or full),
// that is said on standard error and the file is left for the next start.
void store_leftover_spans(sqlite::Connection& db, const std::filesystem::path& path);

}  // namespace ostrel::tracker
