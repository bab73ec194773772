// The router: exact names, the not-found case, argument rejection before the body, answers that
// keep their field order, panics that end only their task, and no starvation by waiting commands.
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "base/panic.hpp"
#include "commands/all_commands.hpp"
#include "commands/fakes.hpp"
#include "desktop/desktop.hpp"

namespace ostrel::testing {
namespace {

using nlohmann::json;

const std::set<std::string> kCommandNames = {"open_url",
                                             "export_panics",
                                             "select_keywords",
                                             "update_keywords",
                                             "delete_category",
                                             "disable_keyword",
                                             "delete_all_data",
                                             "insert_category",
                                             "export_database",
                                             "import_database",
                                             "select_categories",
                                             "update_categories",
                                             "match_past_triggers",
                                             "is_matching_past_triggers",
                                             "select_keyword_by_id",
                                             "select_category_by_id",
                                             "select_keyword_reports",
                                             "select_category_reports",
                                             "delete_category_keyword",
                                             "insert_category_keyword",
                                             "select_category_keywords",
                                             "select_timeline_triggers",
                                             "select_keyword_categories",
                                             "select_daily_keyword_reports",
                                             "select_daily_category_reports",
                                             "insert_category_keyword_by_id",
                                             "check_accessibility_permission",
                                             "set_is_data_collection_enabled",
                                             "select_triggers_with_pagination",
                                             "request_accessibility_permission",
                                             "select_daily_productivity_reports",
                                             "delete_all_uncategorized_triggers",
                                             "select_keyword_triggers_with_pagination",
                                             "select_category_triggers_with_pagination",
                                             "delete_all_trigger_keywords_by_keyword_id",
                                             "select_daily_productivity_reports_for_days",
                                             "select_all_uncategorized_triggers_with_limit",
                                             "select_uncategorized_triggers_with_pagination",
                                             "select_all_uncategorized_triggers_with_pagination"};

// The names from the table are gathered into a set, so the comparison ignores their order. The
// count check on the next line pins the expected list itself: a name added to both the table and
// kCommandNames still passes the set comparison, but it fails here until the count is changed too.
TEST(Router, TheTableHoldsExactlyTheCommands) {
  std::set<std::string> names;
  for (const auto& [name, command] : commands::all_commands()) names.insert(name);
  EXPECT_EQ(names, kCommandNames);
  EXPECT_EQ(kCommandNames.size(), 39u);
}

TEST(Router, ReMatchingRunsThroughTheRouter) {
  CommandHarness h;
  // Re-matching past triggers is reached by its name like every other command, and on a fresh
  // harness it answers a JSON null.
  EXPECT_TRUE(h.ok("match_past_triggers").is_null());
}

// A re-match that fails answers the failure's own text, as a command error: nothing is recorded as
// a fault of the program.
TEST(Router, ReMatchingFailuresAnswerTheirOwnText) {
  // Counts every panic reported through the hook while the cases run. The assertion after the loop
  // expects zero, because these failures must come back as command errors and not as panics.
  std::atomic<int> recorded{0};
  set_panic_hook([&](const PanicInfo&) { ++recorded; });
  const struct {
    const char* breakage;
    const char* text;
  } cases[] = {
      {"INSERT INTO triggers(id, title, date_from, date_to) VALUES (999999, 'Docs', 'garbage', 'garbage');",
       "trigger 999999 has an unreadable date_from: \"garbage\""},
      {"DROP TABLE uncategorized_triggers;", "no such table: uncategorized_triggers"},
  };
  // Each case gets a fresh harness, so one case's damage to the database cannot leak into the next
  // case's expected text.
  for (const auto& c : cases) {
    CommandHarness h;
    h.exec(c.breakage);
    EXPECT_EQ(h.error("match_past_triggers"), c.text);
  }
  // The hook is cleared before the check because the lambda captures `recorded` by reference.
  // Leaving it installed would keep a reference to a local that is gone once the test returns.
  set_panic_hook({});
  EXPECT_EQ(recorded.load(), 0);
}

// These names sit one step away from real ones: a missing plural, a changed case, a trailing
// space, the empty name, a plugin-style name, an extra letter, and "open_url" followed by an
// embedded NUL (9 bytes). Each must be matched exactly and fail.
TEST(Router, OtherNamesAreNotHandledAndNeverAnswered) {
  CommandHarness h;
  std::atomic<int> answers{0};
  for (std::string name :
       {std::string("select_keyword"), std::string("Open_url"), std::string("open_url "), std::string(),
        std::string("plugin:dialog|open"), std::string("select_keywordss"), std::string("open_url\0", 9)}) {
    // Never answered: no copy of the answer is kept anywhere once the call returns.
    auto held = std::make_shared<int>();
    // The reply callback captures `held` by copy. After the call returns, a use count of 1 shows
    // that the router kept no copy of the callback, so it can never answer later. The `false`
    // result means the name was not handled.
    EXPECT_FALSE(route_command(h.app, name, json::object(), [&, held](shell::Reply) { ++answers; })) << name;
    EXPECT_EQ(held.use_count(), 1) << name << ": the answer is kept for later";
  }
  EXPECT_EQ(answers.load(), 0);
}

// Each case breaks exactly one argument. Some omit it. Others give a string of digits, 3.0 where
// an integer is wanted, or 2^63, which does not fit in int64. Others give a number for a bool, an
// object where an array is wanted, or an array whose record lacks fields. The expected key is the
// argument that must be named in the error.
TEST(Router, RejectedArgumentsNameTheKeyAndTheCommandAndRunNothing) {
  CommandHarness h;
  struct Case {
    const char* command;
    json args;
    const char* key;
  } cases[] = {
      {"insert_category", json::object(), "categoryName"},
      {"insert_category", {{"categoryName", 5}}, "categoryName"},
      {"delete_category", {{"categoryId", "3"}}, "categoryId"},
      {"delete_category", {{"categoryId", 3.0}}, "categoryId"},
      {"delete_category", {{"categoryId", 9223372036854775808ULL}}, "categoryId"},
      {"insert_category_keyword", {{"categoryId", 3}, {"keyword", "New"}, {"isProductive", "yes"}}, "isProductive"},
      {"insert_category_keyword",
       {{"categoryId", 3},
        {"keyword", "New"},
        {"submitted", 0},
        {"checkInTitle", true},
        {"checkInUrl", true},
        {"checkInExecutableName", true}},
       "submitted"},
      {"update_categories", {{"categories", {{"id", 3}}}}, "categories"},
      {"update_categories", {{"categories", json::array({{{"id", 3}}})}}, "categories"},
      {"set_is_data_collection_enabled", {{"isEnabled", 1}}, "isEnabled"},
      {"open_url", json::object(), "url"},
  };
  // A snapshot is taken before the cases and compared after them, which proves that no rejected
  // command wrote anything. The empty opener list below proves that `open_url` opened nothing
  // without its `url`.
  auto before = h.snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    auto err = h.error(c.command, c.args);
    // Both the key and the command must appear wrapped in backticks. For example, `categoryId` and
    // `delete_category` must both appear.
    EXPECT_NE(err.find(std::string("`") + c.key + "`"), std::string::npos) << err;
    EXPECT_NE(err.find(std::string("`") + c.command + "`"), std::string::npos) << err;
  }
  EXPECT_EQ(h.snapshot(), before);
  EXPECT_TRUE(h.opener->urls().empty());
  // An argument object that is not an object at all lacks every key.
  EXPECT_NE(h.error("insert_category", json::array()).find("categoryName"), std::string::npos);
}

// The category record compares its dump as a whole string. The keyword check walks keys in answer
// order. A std::map-backed nlohmann::json would list "checkInExecutableName" first, so this order
// shows the record's own field order is kept.
TEST(Router, ResultsKeepTheFieldOrderOfTheirRecords) {
  CommandHarness h;
  EXPECT_EQ(h.ok("select_category_by_id", {{"id", 3}}).dump(), R"({"id":3,"name":"Code"})");
  auto keywords = h.ok("select_keywords");
  ASSERT_FALSE(keywords.empty());
  std::vector<std::string> keys;
  for (auto& [k, v] : keywords[0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "keyword", "checkInTitle", "checkInUrl", "checkInExecutableName",
                                            "isProductive", "isDisabled"}));
}

// A desktop backend whose trust check fails the way the test asks.
class FaultyBackend : public desktop::Backend {
 public:
  // `panics` chooses how `is_process_trusted` fails: through `panic` or with a plain
  // std::runtime_error. `hid` always throws desktop::Error.
  explicit FaultyBackend(bool panics) : panics_(panics) {}
  desktop::IdleReader& hid() override { throw desktop::Error("no idle reader"); }
  bool is_process_trusted() override {
    if (panics_) panic("trust check fell over");
    throw std::runtime_error("trust check threw");
  }

 private:
  bool panics_;
};

// Both failure modes must come back as an error reply carrying the failure's text. The hook count
// of 2 shows that the stray exception is reported through the panic hook too, not only the panic.
TEST(Router, APanicOrStrayExceptionEndsOnlyItsTaskAndStillAnswers) {
  CommandHarness h;
  std::atomic<int> recorded{0};
  set_panic_hook([&](const PanicInfo&) { ++recorded; });
  for (bool panics : {true, false}) {
    desktop::install(std::make_shared<FaultyBackend>(panics));
    auto err = h.error("check_accessibility_permission");
    EXPECT_NE(err.find(panics ? "trust check fell over" : "trust check threw"), std::string::npos) << err;
  }
  // Removing the faulty backend before the last checks lets the same command answer `false` again.
  // That shows the worker that caught the failure goes on serving.
  desktop::install(nullptr);
  set_panic_hook({});
  EXPECT_EQ(recorded.load(), 2);
  // The workers go on serving.
  EXPECT_EQ(h.ok("check_accessibility_permission"), false);
  EXPECT_EQ(h.ok("select_category_by_id", {{"id", 3}})["name"], "Code");
}

TEST(Router, CommandsWaitingOnDialogsDoNotHoldUpTheOthers) {
  CommandHarness h;
  // Gives the panics table a row before the export commands run. `hold` then keeps every dialog
  // open until `release`.
  h.exec("INSERT INTO panics(text, version) VALUES ('boom', '0.1.0');");
  h.dialogs->hold();
  // More waiting commands than any machine has cores.
  std::vector<std::future<shell::Reply>> waiting;
  // Six dialog commands alternate between database and panic exports. Four `open_url` calls are
  // added, and `wait_opened(6)` confirms all six dialogs are open before any quick command starts.
  for (int i = 0; i < 6; ++i) waiting.push_back(h.start(i % 2 ? "export_database" : "export_panics"));
  for (int i = 0; i < 4; ++i) waiting.push_back(h.start("open_url", {{"url", "https://example.org"}}));
  ASSERT_TRUE(h.dialogs->wait_opened(6));

  // Many quick commands at once all answer while the dialogs stay open.
  std::vector<std::future<shell::Reply>> quick;
  // 64 quick commands alternate between reads and inserts. Each insert gets a distinct name, C0,
  // C2 and so on. Every one of them must answer within 10 s while the dialogs stay held.
  for (int i = 0; i < 64; ++i) {
    quick.push_back(i % 2 ? h.start("select_categories")
                          : h.start("insert_category", {{"categoryName", "C" + std::to_string(i)}}));
  }
  for (auto& f : quick) {
    ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(f.get().ok);
  }
  // Only the first six futures are the dialog commands, and they must still be pending; a zero
  // wait reports timeout. The `open_url` futures are not checked here.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(waiting[i].wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

  h.dialogs->release();
  for (auto& f : waiting) {
    ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto r = f.get();
    EXPECT_TRUE(r.ok);
    // Once released, the dialogs count as cancelled, so each export answers ok with a null value.
    EXPECT_TRUE(r.value.is_null());  // cancelled dialogs
  }
}

// However many callers wait in dialogs, only a bounded number of waiting commands is under way;
// the rest are refused at once, so a front-end that holds a worker per call keeps workers free.
TEST(Router, WaitingCommandsBeyondTheBoundAreRefusedAtOnce) {
  CommandHarness h;
  h.exec("INSERT INTO panics(text, version) VALUES ('boom', '0.1.0');");
  h.dialogs->hold();
  std::vector<std::future<shell::Reply>> calls;
  // Sixteen dialog commands alternate between export and import. Eight dialogs must open.
  for (int i = 0; i < 16; ++i) calls.push_back(h.start(i % 2 ? "export_database" : "import_database"));
  ASSERT_TRUE(h.dialogs->wait_opened(8));
  int refused = 0;
  // Exactly four of the sixteen calls answer within 200 ms, each refused with text containing
  // "busy". The others stay waiting in their dialogs.
  for (auto& f : calls) {
    if (f.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) continue;
    // `get` leaves the future invalid, so the loop after the release skips the refused calls
    // through `valid()`.
    auto r = f.get();
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.value.get<std::string>().find("busy"), std::string::npos) << r.value.dump();
    ++refused;
  }
  EXPECT_EQ(refused, 4);
  // With the bound reached, a quick read still answers within a second.
  auto quick = h.start("select_categories");
  ASSERT_EQ(quick.wait_for(std::chrono::seconds(1)), std::future_status::ready);
  EXPECT_TRUE(quick.get().ok);

  h.dialogs->release();
  for (auto& f : calls) {
    if (!f.valid()) continue;
    ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(f.get().ok);
  }
  // Each answer gave its place back.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(h.ok("export_panics").is_null());
}

}  // namespace
}  // namespace ostrel::testing
