/*
 * Implements the shared editing checks, which throw CommandError and return nothing when the input
 * passes, and the matcher rebuild.
 */
#include "commands/utils/editing_support.hpp"

#include "base/blank_text.hpp"
#include "matcher/matcher.hpp"
#include "state/app_state.hpp"

namespace ostrel::commands::utils {

void rebuild_matcher(const shell::AppHandle& app) {
  or_command_error([&] { matcher::generate_matcher(app.state<AppState>()); });
}

// Only these two ids are fixed; every other id, negative ones included, may be edited.
bool is_fixed_category(int64_t id) { return id == 0 || id == 1; }

void require_keyword_text(std::string_view keyword) {
  if (is_blank_text(keyword)) throw CommandError("Keyword text must not be empty");
}

void require_keyword_length(std::string_view keyword) {
  // size() counts bytes, so 100 three-byte characters count as 300.
  if (keyword.size() > matcher::kMaxKeywordBytes)
    throw CommandError("Keyword text must be at most " + std::to_string(matcher::kMaxKeywordBytes) +
                       " bytes long (this one has " + std::to_string(keyword.size()) + ")");
}

}  // namespace ostrel::commands::utils
