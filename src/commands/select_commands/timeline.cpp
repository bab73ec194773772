#include "commands/select_commands/timeline.hpp"

#include "commands/select_commands/query_support.hpp"
#include "commands/select_commands/timeline_rows.hpp"

namespace ostrel::commands::select_commands {
namespace {

// A group is kept when its seconds are at least a fifth of the longest group's, compared in 32-bit
// floating point. 0 / 0 is not a number and fails the test, as does a negative quotient.
bool long_enough(int64_t seconds, int64_t max_seconds) {
  const float ratio = static_cast<float>(seconds) / static_cast<float>(max_seconds);
  return ratio >= 0.2f;
}

// Appends `next` to `out`, joining it to the last segment when both have the same class.
void join_or_append(std::vector<TimelineTrigger>& out, const TimelineTrigger& next) {
  if (!out.empty() && out.back().is_productive == next.is_productive) {
    TimelineTrigger& open = out.back();
    open.seconds += next.seconds;
    open.date_to = next.date_to;
    open.is_focused = next.is_focused;
    return;
  }
  out.push_back(next);
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const TimelineTrigger& s) {
  j = nlohmann::ordered_json::object();
  j["dateFrom"] = instant_json_text(s.date_from);
  j["dateTo"] = instant_json_text(s.date_to);
  j["seconds"] = s.seconds;
  j["isProductive"] = s.is_productive ? nlohmann::ordered_json(*s.is_productive) : nlohmann::ordered_json(nullptr);
  j["isFocused"] = s.is_focused;
}

void to_json(nlohmann::ordered_json& j, const Timeline& t) {
  j = nlohmann::ordered_json::array({t.total_seconds, t.max_seconds, t.triggers});
}

void TimelineBuilder::add(const TimelineSpan& span) {
  TimelineTrigger row;
  row.date_from = span.date_from;
  row.date_to = span.date_to;
  row.seconds = local_time::whole_seconds(span.date_from, span.date_to);
  row.is_focused = span.focused;
  row.is_productive = span.focused ? std::nullopt : span.keyword_productive;
  join_or_append(groups_, row);
}

Timeline TimelineBuilder::finish() const {
  Timeline result;
  for (const TimelineTrigger& g : groups_) {
    result.total_seconds += g.seconds;
    result.max_seconds = std::max(result.max_seconds, g.seconds);
  }
  for (const TimelineTrigger& g : groups_)
    if (long_enough(g.seconds, result.max_seconds)) join_or_append(result.triggers, g);
  return result;
}

Timeline build_timeline(const std::vector<TimelineSpan>& spans) {
  TimelineBuilder builder;
  for (const TimelineSpan& span : spans) builder.add(span);
  return builder.finish();
}

Timeline select_timeline_triggers(const shell::AppHandle& app, const InstantWindow& window) {
  return with_read_db(app, [&](sqlite::Connection& db) {
    TimelineBuilder builder;
    read_timeline_spans(db, window, builder);
    return builder.finish();
  });
}

}  // namespace ostrel::commands::select_commands
