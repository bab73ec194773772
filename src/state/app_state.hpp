#pragma once
// The one state object shared by every subsystem. Lock order: matcher_rebuild, db, then
// url_matcher, title_matcher, executable_name_matcher, keyword_map (released in reverse).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/read_connections.hpp"
#include "base/sqlite.hpp"
#include "base/sync.hpp"
#include "matcher/automaton.hpp"
#include "matcher/keyword_map.hpp"
#include "state/shared_database.hpp"

namespace ostrel {

struct AppState {
  SharedDatabase db;
  // Readers of the file `db` has open, for the read commands: they answer from the last committed
  // state while a long write holds `db` (none for an in-memory database; reads then take `db`).
  sqlite::ReadConnections reads;
  RwLock<matcher::Automaton> url_matcher;
  RwLock<matcher::Automaton> title_matcher;
  RwLock<matcher::Automaton> executable_name_matcher;
  RwLock<matcher::KeywordMap> keyword_map;
  std::atomic<bool> data_collection_enabled{false};
  // Re-matches of every stored trigger running now (the interface asks, to say so).
  std::atomic<int> past_matches_running{0};
  // Held for a whole matcher rebuild, so rebuilds run one after another.
  std::mutex matcher_rebuild;
  // Counts the matcher rebuilds: a running span matched before the last one is matched again
  // against the new catalogue before it is stored.
  std::atomic<uint64_t> matcher_generation{0};

  AppState() = default;
  explicit AppState(sqlite::Connection conn) : db(std::move(conn)) { reads.follow(*db.lock()); }

  // The placeholder `main` registers: an empty in-memory database, automata without patterns,
  // an empty map and the flag off.
  static std::shared_ptr<AppState> placeholder() {
    return std::make_shared<AppState>(sqlite::Connection::open_in_memory());
  }
};

}  // namespace ostrel
