#pragma once
// The categories, the keywords and the links between them, for the category and keyword views.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/rows.hpp"
#include "shell/app_handle.hpp"

namespace ostrel::commands::select_commands {

// The longest search text taken; a longer one is refused with a CommandError.
constexpr size_t kMaxSearchBytes = 1000;

// Categories above id 1; a search text (also the empty one) keeps the names that contain it,
// compared with ASCII case folded. "%" and "_" in it act as LIKE wildcards.
std::vector<CategoryRow> select_categories(const shell::AppHandle& app, const std::optional<std::string>& search);
// One category, also 0 and 1; none is "Query returned no rows".
CategoryRow select_category_by_id(const shell::AppHandle& app, int64_t id);
std::vector<KeywordRow> select_category_keywords(const shell::AppHandle& app, int64_t category_id);
// Every keyword, disabled ones included, by keyword text in byte order.
std::vector<KeywordRow> select_keywords(const shell::AppHandle& app);
KeywordRow select_keyword_by_id(const shell::AppHandle& app, int64_t keyword_id);
std::vector<CategoryRow> select_keyword_categories(const shell::AppHandle& app, int64_t keyword_id);

}  // namespace ostrel::commands::select_commands
