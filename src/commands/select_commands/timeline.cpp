#include "commands/select_commands/timeline.hpp"

#include "commands/rows.hpp"
#include "commands/select_commands/query_support.hpp"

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

Timeline build_timeline(const std::vector<TimelineSpan>& spans) {
  Timeline result;
  std::vector<TimelineTrigger> groups;
  for (const TimelineSpan& span : spans) {
    TimelineTrigger row;
    row.date_from = span.date_from;
    row.date_to = span.date_to;
    row.seconds = local_time::whole_seconds(span.date_from, span.date_to);
    row.is_focused = span.focused;
    row.is_productive = span.focused ? std::nullopt : span.keyword_productive;
    join_or_append(groups, row);
  }
  for (const TimelineTrigger& g : groups) {
    result.total_seconds += g.seconds;
    result.max_seconds = std::max(result.max_seconds, g.seconds);
  }
  for (const TimelineTrigger& g : groups)
    if (long_enough(g.seconds, result.max_seconds)) join_or_append(result.triggers, g);
  return result;
}

Timeline select_timeline_triggers(const shell::AppHandle& app, const InstantWindow& window) {
  return with_db(app, [&](sqlite::Connection& db) {
    // Grouping follows recording order, so the rows are ordered by trigger id (and the links of one
    // trigger by keyword id) rather than left to the query plan.
    // `focused_triggers.trigger_id` was declared without a type, so comparing it with the integer
    // `triggers.id` applies numeric affinity and its index cannot serve the join: every span would
    // scan the whole table. `+triggers.id` has no affinity, which lets the lookup use the index; the
    // ids in that table are integers, so the same rows match. The "date_from <= ?2" bound keeps the
    // same spans (none ends before it starts) and lets the date_from index stop at the window's end.
    auto st = db.prepare(
        "SELECT date_from, date_to, focused_triggers.trigger_id, keywords.is_productive FROM triggers "
        "LEFT JOIN focused_triggers ON focused_triggers.trigger_id = +triggers.id "
        "LEFT JOIN trigger_keywords ON trigger_keywords.trigger_id = triggers.id "
        "LEFT JOIN keywords ON keywords.id = trigger_keywords.keyword_id "
        "WHERE date_from >= ?1 AND date_to <= ?2 AND date_from <= ?2 "
        "ORDER BY triggers.id, trigger_keywords.keyword_id;");
    st.bind_all(window.from, window.to);
    auto spans = collect_rows(st, [](const sqlite::Statement& row) {
      return TimelineSpan{read_instant(row, 0), read_instant(row, 1), !row.column_is_null(2),
                          column::optional_boolean(row, 3)};
    });
    return build_timeline(spans);
  });
}

}  // namespace ostrel::commands::select_commands
