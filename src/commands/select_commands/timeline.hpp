#pragma once
// The dashboard's timeline: the spans of a window grouped into segments of one productivity class,
// short segments dropped, and neighbours of one class joined again.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <vector>

#include "base/local_time.hpp"
#include "commands/select_commands/trigger_pages.hpp"
#include "shell/app_handle.hpp"

namespace ostrel::commands::select_commands {

struct TimelineTrigger {
  local_time::Instant date_from{};
  local_time::Instant date_to{};
  int64_t seconds = 0;
  std::optional<bool> is_productive;  // the class; focused spans are none
  bool is_focused = false;            // that of the last span joined into it
  bool operator==(const TimelineTrigger&) const = default;
};

// One row of the timeline statement: a span with one of its keyword links (or none).
struct TimelineSpan {
  local_time::Instant date_from{};
  local_time::Instant date_to{};
  bool focused = false;
  std::optional<bool> keyword_productive;
};

// [total seconds, seconds of the longest first-pass group, segments].
struct Timeline {
  int64_t total_seconds = 0;
  int64_t max_seconds = 0;
  std::vector<TimelineTrigger> triggers;
};

void to_json(nlohmann::ordered_json& j, const TimelineTrigger& segment);
void to_json(nlohmann::ordered_json& j, const Timeline& timeline);

// The grouping, drop and join over spans given one at a time in recording order.
class TimelineBuilder {
 public:
  // Room for the first-pass groups of about this many spans, so that they are not moved as they grow.
  void reserve(size_t spans) { groups_.reserve(spans); }
  void add(const TimelineSpan& span);
  Timeline finish() const;

 private:
  std::vector<TimelineTrigger> groups_;
};

Timeline build_timeline(const std::vector<TimelineSpan>& spans);

Timeline select_timeline_triggers(const shell::AppHandle& app, const InstantWindow& window);

}  // namespace ostrel::commands::select_commands
