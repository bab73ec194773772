#pragma once
// What the editing commands share beyond the query helpers: the matcher rebuild that follows a
// catalogue change, and the checks that keep the catalogue sound.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "base/panic.hpp"
#include "commands/command_error.hpp"
#include "shell/app_handle.hpp"

namespace ostrel::commands::utils {

// Runs `body`; a failure other than a panic becomes the `CommandError` carrying the failure's own
// text. A panic passes on to the task's guard, which has it recorded.
template <class Body>
auto or_command_error(Body&& body) {
  try {
    return body();
  } catch (const CommandError&) {
    throw;
  } catch (const Panic&) {
    throw;
  } catch (const std::exception& e) {
    throw CommandError(e.what());
  }
}

// Rebuilds the keyword matcher after a committed change. The caller must not hold the database
// lock (the rebuild takes it). A failure becomes the `CommandError` with the rebuild's own text;
// the database change it follows stays.
void rebuild_matcher(const shell::AppHandle& app);

// Category 0 ("Uncategorized") and 1 ("Focus") carry the tracker's own totals and must keep their
// ids and names, so no command renames or deletes them.
bool is_fixed_category(int64_t id);

// Refuses (CommandError) a keyword text that is empty or white space only: such a pattern would
// match every window, or none, and could not be told apart in the lists.
void require_keyword_text(std::string_view keyword);

// Refuses (CommandError) a keyword text longer than matcher::kMaxKeywordBytes bytes: the automata
// cost a few hundred bytes per pattern byte, and the text is kept across restarts.
void require_keyword_length(std::string_view keyword);

}  // namespace ostrel::commands::utils
