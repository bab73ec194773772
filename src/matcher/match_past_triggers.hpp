#pragma once
// Re-matching of every stored trigger against the current matcher.
#include <nlohmann/json_fwd.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/channel.hpp"
#include "base/event_sink.hpp"
#include "base/local_time.hpp"

namespace ostrel {
struct AppState;
}  // namespace ostrel

namespace ostrel::matcher {

// One stored trigger as the page query reads it; its texts live in its chunk's `text`.
struct TriggerRow {
  static constexpr uint32_t kAbsent = UINT32_MAX;
  int64_t id = 0;
  // url, title, executable_name, bundle_identifier: offset into the chunk's text and length
  // (kAbsent for NULL).
  std::array<uint32_t, 4> text_at{};
  std::array<uint32_t, 4> text_len{kAbsent, kAbsent, kAbsent, kAbsent};
  local_time::Instant date_from{};
  local_time::Instant date_to{};
  bool focused = false;  // listed in focused_triggers
};

// A worker's share of a page: its rows and, back to back, all their texts. Keeping the texts in
// one buffer holds a page of hundreds of thousands of triggers in a fraction of the memory that
// one string per text would take.
struct TriggerChunk {
  enum Field { Url = 0, Title = 1, ExecutableName = 2, BundleIdentifier = 3 };
  std::string text;
  std::vector<TriggerRow> rows;

  void set_text(TriggerRow& row, Field field, std::optional<std::string_view> value);
  std::optional<std::string_view> text_of(const TriggerRow& row, Field field) const {
    if (row.text_len[field] == TriggerRow::kAbsent) return std::nullopt;
    return std::string_view(text).substr(row.text_at[field], row.text_len[field]);
  }
};

// Seconds per (keyword or category id, local day); the day is packed as YYYYMMDD.
struct DayKey {
  int64_t id = 0;
  int32_t day = 0;
  bool operator==(const DayKey&) const = default;
};
struct DayKeyHash {
  size_t operator()(const DayKey& k) const noexcept {
    return static_cast<size_t>((static_cast<uint64_t>(k.id) * 0x9e3779b97f4a7c15ULL) ^ static_cast<uint64_t>(k.day));
  }
};
using DayTotals = std::unordered_map<DayKey, int64_t, DayKeyHash>;

struct DayTotalSet {
  DayTotals keywords;
  DayTotals categories;  // categories 0 (no keyword) and 1 (focus) included
};

// One trigger's outcome: the keyword it keeps, or none.
struct RematchResult {
  int64_t trigger_id = 0;
  std::optional<int64_t> keyword_id;
};

// What a worker sends: batches of results, then once its day totals and `done` (or an error).
struct WorkerMessage {
  std::vector<RematchResult> results;
  DayTotalSet totals;
  std::optional<std::string> error;
  bool done = false;
};

// The channel of one page. `closed` tells the workers that nobody collects any more.
struct PageChannel {
  Channel<WorkerMessage> messages;
  std::atomic<bool> closed{false};
};

// A stored trigger that cannot be matched (an unreadable instant), or a worker's failure; the text
// says which.
class RematchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RematchOptions {
  size_t workers = 0;             // 0: the processors this process may run on
  int64_t min_page_size = 50000;  // pages hold max(n / workers, this) triggers
};

// The command: one transaction empties the keyword links, the uncategorized list and the day
// totals, then rebuilds them from every trigger, matched by the worker threads page by page; the
// Focus totals come again from focused_triggers. Emits "newWindowData" (no payload) after the
// commit. Returns null. Throws RematchError or sqlite::Error before the commit, leaving the previous
// data in place, and the event sink's error after it; the command makes each a CommandError.
nlohmann::ordered_json match_past_triggers(AppState& state, EventSink& events);
nlohmann::ordered_json match_past_triggers_with(AppState& state, EventSink& events, const RematchOptions& options);

// The worker body: matches `chunk` (URL first) and sends its results to `channel`.
void match_trigger_batch(AppState& state, std::shared_ptr<PageChannel> channel, TriggerChunk chunk);

// The day shares of one trigger: the day split of its span (`local_time::split_days`, the rule
// the tracker books with); a span whose end lies before its start counts 0 s and has no share.
std::vector<local_time::DayEntry> trigger_days(local_time::Instant from, local_time::Instant to);

}  // namespace ostrel::matcher
