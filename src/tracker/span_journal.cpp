#include "tracker/span_journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "base/bounded_json.hpp"
#include "state/app_state.hpp"
#include "tracker/span_writers.hpp"

namespace ostrel::tracker {
namespace {

using json = nlohmann::json;

// The sequence of the last span the database holds from the journal. Not a migration: the
// schema level stays as it is, and an imported database (which lacks it) gets it at the next fold.
constexpr const char* kSequenceTable =
    "CREATE TABLE IF NOT EXISTS span_journal (id INTEGER PRIMARY KEY CHECK (id = 1), folded_sequence INTEGER NOT NULL)";

int64_t stored_sequence(sqlite::Connection& db) {
  auto st = db.prepare("SELECT folded_sequence FROM span_journal WHERE id = 1");
  return st.step() ? st.column_int64(0) : 0;
}

void store_sequence(sqlite::Connection& db, int64_t sequence) {
  db.prepare(
        "INSERT INTO span_journal (id, folded_sequence) VALUES (1, ?1) "
        "ON CONFLICT (id) DO UPDATE SET folded_sequence = excluded.folded_sequence")
      .bind(1, sequence)
      .run();
}

std::system_error os_error(const std::string& what) { return {errno, std::generic_category(), what}; }

void log(const std::string& line) { std::cerr << "Span journal: " << line << '\n' << std::flush; }

json text_value(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

json instant_value(const local_time::DateTime& dt) {
  return json::array({dt.instant.time_since_epoch().count(), dt.offset_seconds});
}

[[noreturn]] void refuse(const std::string& why) { throw std::invalid_argument(why); }

const json& field(const json& record, const char* name) {
  auto it = record.find(name);
  if (it == record.end()) refuse(std::string("no \"") + name + "\"");
  return *it;
}

std::optional<std::string> text_field(const json& record, const char* name) {
  const json& v = field(record, name);
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) refuse(std::string("\"") + name + "\" is neither text nor null");
  return v.get<std::string>();
}

int64_t integer_of(const json& v, const char* name) {
  if (!v.is_number_integer()) refuse(std::string("\"") + name + "\" is not an integer");
  if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
    refuse(std::string("\"") + name + "\" is out of range");
  return v.get<int64_t>();
}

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

std::vector<int64_t> ids_field(const json& record, const char* name) {
  const json& v = field(record, name);
  if (!v.is_array()) refuse(std::string("\"") + name + "\" is not a list");
  std::vector<int64_t> ids;
  for (const auto& id : v) ids.push_back(integer_of(id, name));
  return ids;
}

// Writes all of `text` at the end of the file with one write call (a second only for what an
// interrupted call left). False when it could not.
bool write_whole(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string encode_span_record(int64_t sequence, const ClosedSpan& span) {
  const Window& w = span.closing;
  json record = {
      {"n", sequence},
      {"title", text_value(w.title)},
      {"url", text_value(w.url)},
      {"executable_name", text_value(w.executable_name)},
      {"bundle_identifier", text_value(w.bundle_identifier)},
      {"from", instant_value(w.date_from)},
      {"to", instant_value(w.date_to)},
      {"seconds", w.seconds},
      {"keyword_ids", span.keyword_ids},
      {"category_ids", span.category_ids},
      {"focus", span.focus},
  };
  return record.dump();  // throws for a text that is not UTF-8
}

std::pair<int64_t, ClosedSpan> decode_span_record(std::string_view line) {
  json record;
  try {
    record = parse_bounded_json(line, 4);
  } catch (const JsonInputError& e) {
    refuse(e.what());
  }
  if (!record.is_object()) refuse("not a JSON object");
  const int64_t sequence = integer_of(field(record, "n"), "n");
  if (sequence < 1) refuse("\"n\" is not a positive sequence number");
  ClosedSpan span;
  span.closing.title = text_field(record, "title");
  span.closing.url = text_field(record, "url");
  span.closing.executable_name = text_field(record, "executable_name");
  span.closing.bundle_identifier = text_field(record, "bundle_identifier");
  span.closing.date_from = instant_field(record, "from");
  span.closing.date_to = instant_field(record, "to");
  span.closing.seconds = integer_of(field(record, "seconds"), "seconds");
  span.keyword_ids = ids_field(record, "keyword_ids");
  span.category_ids = ids_field(record, "category_ids");
  const json& focus = field(record, "focus");
  if (!focus.is_boolean()) refuse("\"focus\" is not true or false");
  span.focus = focus.get<bool>();
  return {sequence, std::move(span)};
}

SpanJournal::SpanJournal(const std::filesystem::path& path, int fd, SpanJournalLimits limits)
    : path_(path), fd_(fd), limits_(limits) {}

SpanJournal::~SpanJournal() { ::close(fd_); }

std::shared_ptr<SpanJournal> SpanJournal::open(const std::filesystem::path& path, sqlite::Connection& db,
                                               SpanJournalLimits limits) {
  // Ours alone, like the database: it holds the titles and addresses of the user's windows.
  const int flags = O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
  int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) throw os_error("cannot open " + path.string());
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw os_error(path.string() + " is not a plain file");
  }
  if (static_cast<uint64_t>(st.st_size) > limits.max_file_bytes) {
    // Never written this large by us: kept for a look, not read.
    ::close(fd);
    const auto aside = path.string() + ".refused";
    if (::rename(path.c_str(), aside.c_str()) != 0) throw os_error("cannot set " + path.string() + " aside");
    log(path.string() + " is " + std::to_string(st.st_size) +
        " bytes, more than a journal ever holds; it was set aside unread as " + aside);
    fd = ::open(path.c_str(), flags | O_EXCL, 0600);
    if (fd < 0) throw os_error("cannot open " + path.string());
  }
  std::shared_ptr<SpanJournal> journal(new SpanJournal(path, fd, limits));
  journal->replay(db);
  return journal;
}

void SpanJournal::replay(sqlite::Connection& db) {
  std::string text;
  {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw os_error("cannot read " + path_.string());
    text.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::pread(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw os_error("cannot read " + path_.string());
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    text.resize(done);
  }
  db.execute_batch(kSequenceTable);
  const int64_t stored = stored_sequence(db);
  next_sequence_ = stored + 1;

  // Every write ends its record with a line end: bytes after the last one are a write that a
  // crash cut short. They are cut off now, so the next record starts on a line of its own.
  const size_t whole = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
  if (whole < text.size()) {
    log("dropped a torn last record (" + std::to_string(text.size() - whole) + " bytes, cut short by a crash)");
    if (::ftruncate(fd_, static_cast<off_t>(whole)) != 0)
      throw os_error("cannot cut the torn record off " + path_.string());
    text.resize(whole);
  }
  file_bytes_ = whole;

  size_t skipped = 0, line_number = 0;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    ++line_number;
    try {
      if (line.size() > limits_.max_record_bytes) refuse("longer than any record");
      auto [sequence, span] = decode_span_record(line);
      if (sequence <= stored) {
        ++skipped;  // stored by a fold whose emptying of the file a crash prevented
      } else if (!waiting_.empty() && sequence <= waiting_.back().sequence) {
        refuse("sequence " + std::to_string(sequence) + " after " + std::to_string(waiting_.back().sequence));
      } else {
        waiting_.push_back({sequence, std::move(span)});
      }
      next_sequence_ = std::max(next_sequence_, sequence + 1);
    } catch (const std::invalid_argument& e) {
      log("line " + std::to_string(line_number) + " is no span record (" + e.what() + "); skipped");
    }
  }
  if (skipped > 0) log("skipped " + std::to_string(skipped) + " spans the database already holds");
  if (!waiting_.empty()) {
    waiting_since_ = std::chrono::steady_clock::now();
    log("spans left waiting by the last run: " + std::to_string(waiting_.size()) + ", stored now");
    fold(db);  // on a failure they wait, and every later taker of the lock tries again
  } else if (file_bytes_ > 0) {
    empty_file();  // only garbage, or spans the database holds
  }
}

bool SpanJournal::append(const ClosedSpan& span) {
  std::lock_guard lock(mutex_);
  if (file_torn_) return false;
  std::string line;
  try {
    line = encode_span_record(next_sequence_, span) + '\n';
  } catch (const json::exception&) {
    return false;
  }
  if (line.size() > limits_.max_record_bytes || file_bytes_ + line.size() > limits_.max_file_bytes) return false;
  if (!write_whole(fd_, line)) {
    // Whatever part got in is cut off again, or the next record would share its line.
    if (::ftruncate(fd_, static_cast<off_t>(file_bytes_)) != 0) file_torn_ = true;
    return false;
  }
  if (waiting_.empty()) waiting_since_ = std::chrono::steady_clock::now();
  waiting_.push_back({next_sequence_++, span});
  file_bytes_ += line.size();
  ++counts_.appends;
  counts_.appended_bytes += line.size();
  return true;
}

bool SpanJournal::fold(sqlite::Connection& db) noexcept {
  std::lock_guard lock(mutex_);
  if (waiting_.empty()) return true;
  try {
    sqlite::Transaction tx(db, "BEGIN IMMEDIATE");
    db.execute_batch(kSequenceTable);
    const int64_t stored = stored_sequence(db);
    for (const Record& r : waiting_) {
      if (r.sequence > stored) write_span(db, r.span.closing, r.span.keyword_ids, r.span.category_ids, r.span.focus);
    }
    if (waiting_.back().sequence > stored) store_sequence(db, waiting_.back().sequence);
    tx.commit();
  } catch (const std::exception& e) {
    if (!fold_failing_) {
      log("could not store " + std::to_string(waiting_.size()) + " waiting spans (" + e.what() +
          "); they wait and are tried again");
    }
    fold_failing_ = true;
    waiting_since_ = std::chrono::steady_clock::now();
    return false;
  }
  if (fold_failing_) log("stored the " + std::to_string(waiting_.size()) + " waiting spans");
  fold_failing_ = false;
  waiting_.clear();
  ++counts_.folds;
  // Should this fail, the stored sequence still keeps the records in the file from being stored
  // again; the next fold tries once more.
  empty_file();
  return true;
}

void SpanJournal::empty_file() {
  if (::ftruncate(fd_, 0) != 0) {
    log("cannot empty " + path_.string() + ": " + std::strerror(errno));
    return;
  }
  file_bytes_ = 0;
  file_torn_ = false;
}

size_t SpanJournal::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

bool SpanJournal::due() const {
  std::lock_guard lock(mutex_);
  return waiting_.size() >= limits_.fold_at;
}

std::optional<std::chrono::steady_clock::time_point> SpanJournal::deadline() const {
  std::lock_guard lock(mutex_);
  if (waiting_.empty()) return std::nullopt;
  return waiting_since_ + limits_.max_wait;
}

SpanJournal::Counts SpanJournal::counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

void attach_span_journal(AppState& state, std::shared_ptr<SpanJournal> journal) {
  state.span_journal = journal;
  state.db.set_bring_in([journal = std::move(journal)](sqlite::Connection& db) { journal->fold(db); });
}

void open_span_journal(AppState& state, const std::filesystem::path& data_dir) {
  std::shared_ptr<SpanJournal> journal;
  try {
    auto db = state.db.lock_as_it_stands();
    journal = SpanJournal::open(data_dir / kSpanJournalFileName, *db);
  } catch (const std::exception& e) {
    log(std::string(e.what()) + "; spans are stored one by one");
    return;
  }
  attach_span_journal(state, std::move(journal));
}

}  // namespace ostrel::tracker
