/*
 * Checks how CommandError turns database, general, I/O and JSON failures into one message, and how
 * describe_error renders a chain of nested exceptions. Each failure is produced for real: a
 * constraint violation in the migrated in-memory database, an OS error code from the filesystem,
 * and a failing json dump. The expected texts are therefore the libraries' own messages.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/migrations.hpp"
#include "commands/command_error.hpp"
#include "main/error_report.hpp"

using namespace ostrel;
using commands::CommandError;

namespace {

TEST(CommandError, DatabaseErrorKeepsSQLitesMessageAndSerialisesAsABareString) {
  auto db = migrations::open_migrated_in_memory();
  try {
    // The migrated schema must already hold a category named Code, so this insert breaks the
    // unique name constraint. FAIL() makes the test fail if no error is thrown.
    db.execute_batch("INSERT INTO categories (name) VALUES ('Code')");
    FAIL();
  } catch (const sqlite::Error& e) {
    auto err = CommandError::from_database(e);
    EXPECT_EQ(err.message(), "UNIQUE constraint failed: categories.name");
    // to_json gives a bare JSON string holding the message, not an object with separate fields.
    EXPECT_EQ(err.to_json().dump(), R"("UNIQUE constraint failed: categories.name")");
  }
}

TEST(CommandError, GeneralErrorKeepsOnlyTheOuterMessage) {
  try {
    try {
      throw std::runtime_error("inner cause");
    } catch (...) {
      // The outer exception carries the inner one, but from_general keeps only the outer what(),
      // and "inner cause" is dropped.
      std::throw_with_nested(std::runtime_error("could not rebuild the matcher"));
    }
  } catch (const std::exception& e) {
    EXPECT_EQ(CommandError::from_general(e).message(), "could not rebuild the matcher");
  }
}

TEST(CommandError, IoAndJsonErrors) {
  std::error_code ec;
  (void)std::filesystem::file_size("/nonexistent/ostrel", ec);
  EXPECT_EQ(CommandError::from_io(ec).message(), "No such file or directory");
  EXPECT_EQ(CommandError::from_json("invalid UTF-8 byte").message(), "invalid UTF-8 byte");
  EXPECT_EQ(CommandError::from_json("expected value", 3, 14).message(), "expected value at line 3 column 14");
  try {
    (void)nlohmann::json(std::string("\xff")).dump();
    FAIL();
  } catch (const nlohmann::json::exception& e) {
    // nlohmann's dump throws on a string that is not valid UTF-8, which gives a real
    // json::exception; its what() passes through unchanged.
    EXPECT_EQ(CommandError::from_json(e).message(), e.what());
  }
}

TEST(ErrorReport, ListsWrappedCauses) {
  EXPECT_EQ(app::describe_error(std::runtime_error("plain")), "plain");
  try {
    try {
      throw std::runtime_error("no such table: x");
    } catch (...) {
      std::throw_with_nested(std::runtime_error("Could not apply migration 3-c"));
    }
  } catch (const std::exception& e) {
    // A single cause is indented four spaces under "Caused by:" and has no index.
    EXPECT_EQ(app::describe_error(e), "Could not apply migration 3-c\n\nCaused by:\n    no such table: x");
  }
  try {
    try {
      try {
        throw std::runtime_error("c");
      } catch (...) {
        std::throw_with_nested(std::runtime_error("b"));
      }
    } catch (...) {
      std::throw_with_nested(std::runtime_error("a"));
    }
  } catch (const std::exception& e) {
    // With two or more causes, each is numbered from 0, from the outermost down to the innermost.
    EXPECT_EQ(app::describe_error(e), "a\n\nCaused by:\n    0: b\n    1: c");
  }
}

}  // namespace
