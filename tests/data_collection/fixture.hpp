/*
 * Gives each test a fresh migrated in-memory database inside an AppState, registered in an
 * application context whose event sink drops every event, plus a fake web service. SetUp builds
 * the matcher from the migrated data before any pass runs.
 */
#pragma once
// A migrated in-memory database behind an application handle, and the fake web service.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/migrations.hpp"
#include "matcher/matcher.hpp"
#include "shell/app_handle.hpp"
#include "state/app_state.hpp"
#include "support/fake_web_service.hpp"

namespace ostrel::testing {

struct NullEvents : shell::EventSink {
  void emit(const std::string&, const nlohmann::json&) override {}
};

class ServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ctx = std::make_shared<shell::AppContext>();
    state = std::make_shared<AppState>(migrations::open_migrated_in_memory());
    ctx->managed.manage(state);
    ctx->events = std::make_shared<NullEvents>();
    app = shell::AppHandle(ctx);
    matcher::generate_matcher(*state);
  }

  int64_t scalar(const std::string& sql) {
    auto db = state->db.lock();
    auto st = db->prepare(sql);
    // An empty result gives -1, which no count query returns.
    return st.step() ? st.column_int64(0) : -1;
  }
  void exec(const std::string& sql) {
    auto db = state->db.lock();
    db->execute_batch(sql);
  }

  std::shared_ptr<AppState> state;
  shell::AppHandle app;
  FakeWebService service;
};

}  // namespace ostrel::testing
