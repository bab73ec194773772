#pragma once
// The rows the timeline is built from: every span that lies wholly inside a window, once per
// keyword link (once with no class when it has none), in recording order (trigger id, then keyword
// id), with its focus mark and its keyword's productivity.
#include <vector>

#include "base/sqlite.hpp"
#include "commands/select_commands/timeline.hpp"

namespace ostrel::commands::select_commands {

std::vector<TimelineSpan> read_timeline_spans(sqlite::Connection& db, const InstantWindow& window);

}  // namespace ostrel::commands::select_commands
