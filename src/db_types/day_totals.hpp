#pragma once
// The statements that add seconds to a day total, shared by the tracker (one span at a time) and
// re-matching (every stored span at once), so both keep the totals by one rule. Parameters:
// ?1 the keyword or category id, ?2 the seconds to add, ?3 the local day ("YYYY-MM-DD").

namespace ostrel::db_types {

inline constexpr const char* kKeywordDayUpsert =
    "INSERT INTO daily_keyword_reports(keyword_id, seconds, date_created) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (keyword_id, date_created) DO UPDATE SET seconds = seconds + ?2;";

inline constexpr const char* kCategoryDayUpsert =
    "INSERT INTO daily_category_reports(category_id, seconds, date_created) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (category_id, date_created) DO UPDATE SET seconds = seconds + ?2;";

}  // namespace ostrel::db_types
