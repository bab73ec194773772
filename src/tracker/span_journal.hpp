#pragma once
// Closed spans wait in a journal file in the data folder and are stored together, many in one
// transaction, so that they share the database pages they touch (one span alone writes about
// eight whole pages to the write-ahead log). Each span is appended as one line of JSON with one
// write before the tracker moves on: a crash of the process keeps it, and the next start stores
// it. Each line carries a sequence number; the transaction that stores a batch also stores the
// number of its last span, so a batch is never stored twice, whatever moment a crash hits.
//
// The spans are stored (folded) whenever the database lock is taken (`SharedDatabase`), so every
// reader and writer of the database sees them; besides, the tracker folds when enough wait, when
// the oldest has waited long enough, at sleep and at exit. Lock order: the database lock, then
// the journal's own.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/sqlite.hpp"
#include "notification/window.hpp"

namespace ostrel {
struct AppState;
}  // namespace ostrel

namespace ostrel::tracker {

using notification::Window;

inline constexpr const char* kSpanJournalFileName = ".span-journal";

// One closed span with what its writers need.
struct ClosedSpan {
  Window closing;
  std::vector<int64_t> keyword_ids;
  std::vector<int64_t> category_ids;
  bool focus = false;
};

struct SpanJournalLimits {
  // The tracker folds once this many spans wait.
  size_t fold_at = 64;
  // ... or once the oldest has waited this long.
  std::chrono::steady_clock::duration max_wait = std::chrono::minutes(10);
  // A span whose line would be longer is stored directly; a longer line in the file is garbage.
  size_t max_record_bytes = 64 * 1024;
  // The journal never grows past this (spans are stored directly then); a larger file is not ours.
  size_t max_file_bytes = 16 * 1024 * 1024;
};

class SpanJournal {
 public:
  // Opens (or creates, 0600) the journal at `path` and folds what a previous run left in it into
  // `db`. A torn last line (a crash in the middle of a write) and lines that are no record are
  // dropped with a line on standard error; a file over the size bound is set aside unread under
  // the name with ".refused" added. Throws when the file cannot be opened or read, or the stored
  // sequence cannot be read: the caller stores spans directly then.
  static std::shared_ptr<SpanJournal> open(const std::filesystem::path& path, sqlite::Connection& db,
                                           SpanJournalLimits limits = {});
  ~SpanJournal();
  SpanJournal(const SpanJournal&) = delete;
  SpanJournal& operator=(const SpanJournal&) = delete;

  // Appends the span as one record, with one write. False when it could not be appended whole
  // (the file is full, the write failed, a text is not UTF-8): the caller stores it directly.
  bool append(const ClosedSpan& span);

  // Stores every waiting span in one transaction through the span writers, skipping any the
  // database already holds, then empties the file. On a failure the spans go on waiting (the
  // failure is said on standard error, once until a fold succeeds again). Never throws. True when
  // no span waits afterwards.
  bool fold(sqlite::Connection& db) noexcept;

  size_t waiting() const;
  // Enough spans wait for the tracker to fold them.
  bool due() const;
  // When the oldest waiting span has waited long enough; none when none waits. After a failed
  // fold, one more `max_wait` from the failure.
  std::optional<std::chrono::steady_clock::time_point> deadline() const;

  // What it has done so far, for measuring.
  struct Counts {
    uint64_t appends = 0;
    uint64_t appended_bytes = 0;
    uint64_t folds = 0;
  };
  Counts counts() const;

 private:
  struct Record {
    int64_t sequence = 0;
    ClosedSpan span;
  };

  SpanJournal(const std::filesystem::path& path, int fd, SpanJournalLimits limits);
  void replay(sqlite::Connection& db);
  void empty_file();

  const std::filesystem::path path_;
  const int fd_;
  const SpanJournalLimits limits_;
  mutable std::mutex mutex_;
  std::vector<Record> waiting_;
  std::chrono::steady_clock::time_point waiting_since_{};
  int64_t next_sequence_ = 1;
  uint64_t file_bytes_ = 0;
  bool file_torn_ = false;  // a failed write left bytes that could not be cut off again
  bool fold_failing_ = false;
  Counts counts_;
};

// The record of one span as a line of the journal (without its line end), and back. Reading
// throws `std::invalid_argument` saying what is wrong.
std::string encode_span_record(int64_t sequence, const ClosedSpan& span);
std::pair<int64_t, ClosedSpan> decode_span_record(std::string_view line);

// At start-up, before anything answers: opens the journal in `data_dir`, stores what it holds,
// and makes every taker of the database lock store the waiting spans first. When it cannot be
// opened, that is said on standard error and spans are stored one by one.
void open_span_journal(AppState& state, const std::filesystem::path& data_dir);

// Makes `journal` the state's: the tracker appends to it, and taking the database lock folds it.
void attach_span_journal(AppState& state, std::shared_ptr<SpanJournal> journal);

}  // namespace ostrel::tracker
