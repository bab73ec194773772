// Hostile bodies posted to every command over the headless bridge of the real binary: malformed
// JSON, deep nesting, invalid UTF-8, numbers out of range and bodies over the size cap. Each is
// refused with a JSON string, the process lives on, and the database is as it was. The cases come
// from a fixed seed, a bounded number per command.
#include <gtest/gtest.h>
#include <httplib.h>

#include <random>
#include <string>
#include <vector>

#include "base/sqlite.hpp"
#include "commands/all_commands.hpp"
#include "running_instance.hpp"
#include "shell/main_window_grant.hpp"

using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

constexpr uint32_t kSeed = 20261216;
constexpr size_t kMalformedPerCommand = 3;

// Every row of every table, as text, in a fixed order.
std::string database_digest(const e2e::DataDir& dir) {
  auto db = ostrel::sqlite::Connection::open((dir.path / ".sqlite3").string());
  std::vector<std::string> tables;
  auto list = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  while (list.step()) tables.push_back(list.column_text(0));
  std::string digest;
  for (const auto& t : tables) {
    digest += "[" + t + "]\n";
    auto rows = db.prepare("SELECT * FROM \"" + t + "\" ORDER BY 1");
    while (rows.step()) {
      for (int c = 0; c < rows.column_count(); ++c) digest += rows.column_optional_text(c).value_or("NULL") + "|";
      digest += "\n";
    }
  }
  return digest;
}

std::string url_encode(const std::string& name) {
  static const char* hex = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '_' || c == '-') r += static_cast<char>(c);
    else r += std::string("%") + hex[c >> 4] + hex[c & 15];
  }
  return r;
}

std::string repeat(const std::string& t, size_t n) {
  std::string r;
  r.reserve(t.size() * n);
  for (size_t i = 0; i < n; ++i) r += t;
  return r;
}

struct Body {
  std::string kind;
  std::string text;
  int status;
};

// The arguments that the interface's calls carry, as one object to cut and damage.
const std::string kArgs =
    R"({"categoryId":3,"keywordId":4,"id":5,"keyword":"mail","search":"a","submitted":false,)"
    R"("checkInTitle":true,"checkInUrl":false,"checkInExecutableName":false,"isProductive":null,)"
    R"("keywords":[{"id":1,"keyword":"x"}],"from":"2025-07-15T22:00:00.000Z","to":"2025-07-16T21:59:59.999Z"})";

std::vector<Body> hostile_bodies(std::mt19937& rng) {
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  std::vector<Body> bodies;
  for (size_t k = 0; k < kMalformedPerCommand; ++k) {
    // Cut short, or a structural character put where it breaks the text; never valid JSON, never
    // empty (an empty body is the empty argument object).
    std::string t;
    do {
      t = kArgs;
      if (pick(2) == 0) {
        t.resize(1 + pick(t.size() - 1));
      } else {
        static const std::string breakers = "{}[],:\"\\";
        t.insert(pick(t.size()), 1, breakers[pick(breakers.size())]);
      }
    } while (json::accept(t));
    bodies.push_back({"malformed", t, 400});
  }
  static const char* not_objects[] = {"[1]", "\"text\"", "null", "3", "true"};
  bodies.push_back({"not an object", not_objects[pick(5)], 400});
  size_t depth = 65 + pick(70000);
  bodies.push_back({"deep objects", "{\"a\":" + repeat("{\"a\":", depth) + "1" + repeat("}", depth + 1), 400});
  depth = 65 + pick(200000);
  bodies.push_back({"deep arrays", "{\"a\":" + repeat("[", depth) + repeat("]", depth) + "}", 400});
  static const char* bad_utf8[] = {"\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xF8\x88\x80\x80\x80", "\xE2\x82", "\x80"};
  bodies.push_back({"invalid UTF-8", "{\"keyword\":\"ab" + std::string(bad_utf8[pick(6)]) + "cd\"}", 400});
  static const char* huge_numbers[] = {"1e400", "-1e999", "1e309"};
  bodies.push_back({"number out of range", "{\"id\":" + std::string(huge_numbers[pick(3)]) + "}", 400});
  bodies.push_back({"over the cap", "{\"keyword\":\"" + std::string((1 << 20) + pick(1 << 20), 'x') + "\"}", 413});
  return bodies;
}

}  // namespace

TEST(BridgeFuzz, HostileBodiesAreRefusedAndChangeNothing) {
  e2e::DataDir dir;
  e2e::Running app(dir);
  ASSERT_NE(app.port, 0) << app.child.err();
  httplib::Headers token{{"X-Ostrel-Token", dir.token()}};
  httplib::Client client("127.0.0.1", app.port);
  client.set_read_timeout(20, 0);

  // A category, so that the database is not only its empty tables.
  auto r = client.Post("/ipc/insert_category", token, R"({"categoryName":"Mail"})", "application/json");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  std::string before = database_digest(dir);

  std::vector<std::string> names;
  for (const auto& [name, command] : ostrel::commands::all_commands()) names.push_back(name);
  const auto granted = ostrel::shell::main_window_permissions();
  for (const auto& [name, records] : granted.allowed()) names.push_back(name);

  std::mt19937 rng(kSeed);
  for (const auto& name : names) {
    for (const auto& body : hostile_bodies(rng)) {
      SCOPED_TRACE(name + ", " + body.kind + ": " + body.text.substr(0, 60));
      r = client.Post(("/ipc/" + url_encode(name)).c_str(), token, body.text, "application/json");
      ASSERT_TRUE(r) << "no answer; the process " << (app.child.wait_for_exit(0ms) ? "ended" : "lives");
      EXPECT_EQ(r->status, body.status);
      auto answer = json::parse(r->body, nullptr, false);
      EXPECT_TRUE(answer.is_string()) << r->body.substr(0, 200);
    }
  }

  EXPECT_FALSE(app.child.wait_for_exit(0ms)) << app.child.err();
  EXPECT_EQ(database_digest(dir), before);
  r = client.Post("/ipc/select_categories", token, "{}", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_NE(r->body.find("Mail"), std::string::npos);
}
