#pragma once
// The rows the timeline is built from: every span that lies wholly inside a window, once per
// keyword link (once with no class when it has none), in recording order (trigger id, then keyword
// id), with its focus mark and its keyword's productivity. They go to the builder as they are read.
#include "base/sqlite.hpp"
#include "commands/select_commands/timeline.hpp"

namespace ostrel::commands::select_commands {

void read_timeline_spans(sqlite::Connection& db, const InstantWindow& window, TimelineBuilder& out);

}  // namespace ostrel::commands::select_commands
