/*
 * Reads a file of span records, one JSON object per line, and stores them in the database.
 * read_file loads the file; it sets links and oversized files aside instead. decode_all drops a
 * torn last line and keeps each line that decode_leftover_span accepts, as long as its sequence
 * number rises. store_leftover_spans then writes those records in one immediate transaction. The
 * span_journal row keeps the highest sequence handled, so rereading the file skips records at or
 * below it. The file is removed only after the commit; a failed transaction leaves it for the next
 * start.
 */
#include "tracker/leftover_spans.hpp"

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/bounded_json.hpp"

namespace ostrel::tracker {
namespace {

using json = nlohmann::json;

// The older build's own record of the last sequence number it stored.
constexpr const char* kSequenceTable =
    "CREATE TABLE IF NOT EXISTS span_journal (id INTEGER PRIMARY KEY CHECK (id = 1), folded_sequence INTEGER NOT NULL)";

// No file ever numbered this many spans (a thousand spans a day for a million years).
constexpr int64_t kMaxSequence = int64_t{1} << 40;
// Longer lines are refused before they are parsed.
constexpr size_t kMaxRecordBytes = 64 * 1024;

void log(const std::string& line) { std::cerr << "Spans left by an older build: " << line << '\n' << std::flush; }

// Every check throws invalid_argument, and decode_all catches it for each line, so a bad record
// costs only its own line.
[[noreturn]] void refuse(const std::string& why) { throw std::invalid_argument(why); }

// A missing member is refused, while a member present as null is returned for text_field to
// accept.
const json& field(const json& record, const char* name) {
  auto it = record.find(name);
  if (it == record.end()) refuse(std::string("no \"") + name + "\"");
  return *it;
}

// Null gives nullopt, so a record must carry each text member even when it has no value.
std::optional<std::string> text_field(const json& record, const char* name) {
  const json& v = field(record, name);
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) refuse(std::string("\"") + name + "\" is neither text nor null");
  return v.get<std::string>();
}

// An unsigned value above INT64_MAX is refused, so a number such as 2^63 cannot be read back as a
// negative one.
int64_t integer_of(const json& v, const char* name) {
  if (!v.is_number_integer()) refuse(std::string("\"") + name + "\" is not an integer");
  if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
    refuse(std::string("\"") + name + "\" is out of range");
  return v.get<int64_t>();
}

// The member is a pair [nanoseconds, offset in seconds]. The offset must lie within one day either
// way, which also keeps it inside int32_t.
local_time::DateTime instant_field(const json& record, const char* name) {
  const json& v = field(record, name);
  if (!v.is_array() || v.size() != 2) refuse(std::string("\"") + name + "\" is not [nanoseconds, offset]");
  const int64_t offset = integer_of(v[1], name);
  if (offset < -86400 || offset > 86400) refuse(std::string("\"") + name + "\" has an offset out of range");
  local_time::DateTime dt;
  dt.instant = local_time::Instant(std::chrono::nanoseconds(integer_of(v[0], name)));
  dt.offset_seconds = static_cast<int32_t>(offset);
  return dt;
}

// Every element must be an integer; an empty list is accepted.
std::vector<int64_t> ids_field(const json& record, const char* name) {
  const json& v = field(record, name);
  if (!v.is_array()) refuse(std::string("\"") + name + "\" is not a list");
  std::vector<int64_t> ids;
  for (const auto& id : v) ids.push_back(integer_of(id, name));
  return ids;
}

// Gives 0 when the table has no row yet, and since sequences start at 1, every record of a first
// run counts as new.
int64_t stored_sequence(sqlite::Connection& db) {
  auto st = db.prepare("SELECT folded_sequence FROM span_journal WHERE id = 1");
  return st.step() ? st.column_int64(0) : 0;
}

// Upserts the single row whose id is 1.
void store_sequence(sqlite::Connection& db, int64_t sequence) {
  db.prepare(
        "INSERT INTO span_journal (id, folded_sequence) VALUES (1, ?1) "
        "ON CONFLICT (id) DO UPDATE SET folded_sequence = excluded.folded_sequence")
      .bind(1, sequence)
      .run();
}

// The whole file, or none when there is none. A file that is not plain or is over the bound is
// set aside (renamed) and none returned.
std::optional<std::string> read_file(const std::filesystem::path& path) {
  // O_NOFOLLOW makes a symbolic link fail with ELOOP. O_NONBLOCK keeps the open from waiting on a
  // FIFO.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) return std::nullopt;
    if (err != ELOOP) {  // a link is set aside below, unread
      log("cannot open " + path.string() + ": " + std::strerror(err));
      return std::nullopt;
    }
  }
  struct stat st {};
  // When fd is negative here the open failed with ELOOP, so plain is false and the link is renamed
  // unread.
  const bool plain = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!plain || static_cast<uint64_t>(st.st_size) > kMaxLeftoverFileBytes) {
    if (fd >= 0) ::close(fd);
    const auto aside = path.string() + ".refused";
    if (::rename(path.c_str(), aside.c_str()) != 0) {
      log("cannot set " + path.string() + " aside: " + std::strerror(errno));
    } else {
      log(path.string() + (plain ? " is larger than such a file ever grew" : " is not a plain file") +
          "; it was set aside unread as " + aside);
    }
    return std::nullopt;
  }
  std::string text(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A read that returns an error or end of file stops the loop early, and resize then keeps only
    // the bytes actually read.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  text.resize(done);
  return text;
}

// line_number numbers lines in the file, blank and refused ones included, and is used only for log
// messages.
struct Record {
  size_t line_number = 0;
  int64_t sequence = 0;
  ClosedSpan span;
};

// The records of `text` that pass the checks, in file order, each with a sequence number above
// the one before it; what fails is said on standard error.
std::vector<Record> decode_all(std::string text) {
  // Every record ends with a line end; bytes after the last one are a write a crash cut short.
  const size_t last_end = text.rfind('\n');
  // whole counts the bytes up to and including the last line end. For "a\nb", last_end is 1, whole
  // is 2, and the one byte "b" is dropped; a file with no line end at all drops everything.
  const size_t whole = last_end == std::string::npos ? 0 : last_end + 1;
  if (whole < text.size()) {
    log("dropped a torn last record (" + std::to_string(text.size() - whole) + " bytes, cut short by a crash)");
    text.resize(whole);
  }
  // decode_leftover_span refuses spans that end more than 24 hours after the current instant.
  const auto latest_end = local_time::now_instant() + std::chrono::hours(24);
  std::vector<Record> records;
  size_t line_number = 0;
  for (size_t start = 0; start < text.size();) {
    // After the trim the text ends in '\n', so find always succeeds here and end - start is the
    // line's length.
    const size_t end = text.find('\n', start);
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    ++line_number;
    try {
      if (line.size() > kMaxRecordBytes) refuse("longer than any record");
      auto [sequence, span] = decode_leftover_span(line, latest_end);
      // Compared with the last kept record, so the sequences 3, 5, 4, 6 keep 3, 5 and 6.
      if (!records.empty() && sequence <= records.back().sequence)
        refuse("sequence " + std::to_string(sequence) + " after " + std::to_string(records.back().sequence));
      records.push_back({line_number, sequence, std::move(span)});
    } catch (const std::invalid_argument& e) {
      log("line " + std::to_string(line_number) + " is no span record (" + e.what() + "); skipped");
    }
  }
  return records;
}

// Writes one record inside the open transaction; a write that fails for good is tried once more
// without the links, then the record is skipped. A failure that passes is thrown.
bool write_record(sqlite::Connection& db, const Record& r) {
  for (bool with_links : {true, false}) {
    // The savepoint lets a failed attempt undo only this record's partial writes, leaving the
    // surrounding transaction intact.
    db.execute_batch("SAVEPOINT leftover_span");
    try {
      if (with_links) {
        write_span(db, r.span.closing, r.span.keyword_ids, r.span.category_ids, r.span.focus);
      } else {
        write_span(db, r.span.closing, {}, {}, r.span.focus);
      }
      db.execute_batch("RELEASE leftover_span");
      return true;
    } catch (const sqlite::Error& e) {
      db.execute_batch("ROLLBACK TO leftover_span; RELEASE leftover_span");
      // A failure that is_passing_failure picks out is rethrown. It ends the whole transaction in
      // store_leftover_spans, and the file is kept.
      if (is_passing_failure(e)) throw;
      log("line " + std::to_string(r.line_number) +
          (with_links ? " could not be stored with its links (" : " could not be stored (") + e.what() +
          (with_links ? "); stored as uncategorized" : "); skipped"));
    }
  }
  // Both attempts failed. The caller still moves the sequence past this record, so it is not tried
  // again.
  return false;
}

}  // namespace

std::pair<int64_t, ClosedSpan> decode_leftover_span(std::string_view line, local_time::Instant latest_end) {
  json record;
  try {
    record = parse_bounded_json(line, 4);
  } catch (const JsonInputError& e) {
    refuse(e.what());
  }
  if (!record.is_object()) refuse("not a JSON object");
  // Sequences run from 1 to 2^40; 0 is refused, which keeps stored_sequence's 0 below every
  // record.
  const int64_t sequence = integer_of(field(record, "n"), "n");
  if (sequence < 1 || sequence > kMaxSequence) refuse("\"n\" is no sequence number");
  ClosedSpan span;
  Window& w = span.closing;
  w.title = text_field(record, "title");
  w.url = text_field(record, "url");
  w.executable_name = text_field(record, "executable_name");
  w.bundle_identifier = text_field(record, "bundle_identifier");
  w.date_from = instant_field(record, "from");
  w.date_to = instant_field(record, "to");
  w.seconds = integer_of(field(record, "seconds"), "seconds");
  span.keyword_ids = ids_field(record, "keyword_ids");
  span.category_ids = ids_field(record, "category_ids");
  const json& focus = field(record, "focus");
  if (!focus.is_boolean()) refuse("\"focus\" is not true or false");
  span.focus = focus.get<bool>();

  // The time a record books must be time that passed between its two instants.
  const auto earliest = local_time::Instant(std::chrono::sys_days(std::chrono::year(2000) / 1 / 1));
  // Instants before 2000-01-01 or after latest_end are refused.
  if (w.date_from.instant < earliest || w.date_to.instant > latest_end) refuse("an instant out of range");
  if (w.date_to.instant <= w.date_from.instant) refuse("it ends before it starts");
  const double passed = std::chrono::duration<double>(w.date_to.instant - w.date_from.instant).count();
  // seconds must be at least 1 and differ from the span's length by less than a second. For a span
  // of 90.4 s, 90 and 91 pass and 89 fails.
  if (w.seconds < 1 || std::fabs(static_cast<double>(w.seconds) - passed) >= 1.0)
    refuse("\"seconds\" disagree with its instants");
  return {sequence, std::move(span)};
}

void store_leftover_spans(sqlite::Connection& db, const std::filesystem::path& path) {
  auto text = read_file(path);
  if (!text) return;
  const std::vector<Record> records = decode_all(std::move(*text));
  size_t stored = 0, held = 0;
  try {
    // IMMEDIATE takes the write lock at once, so the stored sequence read below cannot change
    // before it is updated.
    sqlite::Transaction tx(db, "BEGIN IMMEDIATE");
    int64_t last = 0;
    // The table is created only when there are records, so an empty or fully refused file leaves
    // the schema unchanged.
    if (!records.empty()) {
      db.execute_batch(kSequenceTable);
      last = stored_sequence(db);
    }
    // Records are compared with the value stored before this run, not with last, which rises as
    // records are written.
    const int64_t already = last;
    for (const Record& r : records) {
      if (r.sequence <= already) {
        ++held;
        continue;
      }
      if (write_record(db, r)) ++stored;
      // last moves forward even when write_record skipped the record, so a skipped record is not
      // retried at the next start.
      last = r.sequence;
    }
    // The row is written only when some record was newer than the stored sequence.
    if (last > already) store_sequence(db, last);
    tx.commit();
  } catch (const std::exception& e) {
    log(std::string("could not store the spans of ") + path.string() + " (" + e.what() +
        "); the file is kept and tried again at the next start");
    return;
  }
  if (held > 0) log("skipped " + std::to_string(held) + " spans the database already holds");
  if (stored > 0) log("stored " + std::to_string(stored) + " spans from " + path.string());
  // The unlink comes after the commit. If it fails, the stored sequence makes the next start skip
  // these records instead of storing them twice.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    log("cannot remove " + path.string() + ": " + std::strerror(errno) + "; its spans are not stored again");
}

}  // namespace ostrel::tracker
