// `each_value(?N, expression)`: every row's value reaches the bound sink as SQLite holds it, and
// the aggregate cannot run without one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sqlite.hpp"

namespace ostrel::sqlite {
namespace {

TEST(ValueSink, TakesEveryRowsValueWithItsType) {
  auto db = Connection::open_in_memory();
  db.execute_batch("CREATE TABLE t (v); INSERT INTO t VALUES (3), (NULL), ('x'), (2.5), (-9000000000000000000);");
  std::vector<std::string> seen;
  ValueSink sink = [&](sqlite3_value* value) {
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    seen.push_back(std::to_string(sqlite3_value_type(value)) + ":" + (text ? text : "null"));
  };
  auto st = db.prepare("SELECT each_value(?1, v) FROM t WHERE rowid > ?2;");
  st.bind_sink(1, sink).bind(2, 0);
  ASSERT_TRUE(st.step());
  EXPECT_TRUE(st.column_is_null(0));
  EXPECT_EQ(seen, (std::vector<std::string>{"1:3", "5:null", "3:x", "2:2.5", "1:-9000000000000000000"}));
}

TEST(ValueSink, WithoutASinkTheStatementFails) {
  auto db = Connection::open_in_memory();
  db.execute_batch("CREATE TABLE t (v); INSERT INTO t VALUES (1);");
  auto st = db.prepare("SELECT each_value(?1, v) FROM t;");
  st.bind(1, 7);  // a plain value is no sink
  EXPECT_THROW(st.step(), Error);
  // A view in the database's own schema cannot call it either.
  db.execute_batch("CREATE VIEW w AS SELECT each_value(NULL, v) AS x FROM t;");
  EXPECT_THROW(db.prepare("SELECT * FROM w;"), Error);
}

}  // namespace
}  // namespace ostrel::sqlite
