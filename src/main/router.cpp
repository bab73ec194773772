#include "main/router.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <atomic>
#include <thread>

#include "base/memory.hpp"
#include "base/panic.hpp"
#include "commands/all_commands.hpp"
#include "state/app_state.hpp"

namespace ostrel {
namespace {

// Two pools, so that commands which wait on the user or on a long re-match never occupy the
// workers that the queries and edits run on. A quick command waits at most for the database lock.
// Waiting commands are bounded too: a front-end may hold a thread of its own for each call until
// the answer (the loopback bridge holds its connection's thread), so at most kMaxBlockingUnderWay
// of them may be running or queued at once; a further one is refused at once instead of queueing.
struct CommandPools {
  asio::thread_pool quick;
  asio::thread_pool blocking;
  std::atomic<std::size_t> blocking_under_way{0};

  CommandPools() : quick(quick_threads()), blocking(kBlockingThreads) {}

  static constexpr std::size_t kBlockingThreads = 8;
  static constexpr std::size_t kMaxBlockingUnderWay = 12;
  static std::size_t quick_threads() { return std::max<std::size_t>(8, std::thread::hardware_concurrency()); }

  // Takes a place for a waiting command; false when all are taken.
  bool take_blocking_place() {
    std::size_t n = blocking_under_way.load();
    do {
      if (n >= kMaxBlockingUnderWay) return false;
    } while (!blocking_under_way.compare_exchange_weak(n, n + 1));
    return true;
  }
};

CommandPools& command_pools() {
  // Never destroyed: a task still waiting in a file dialog when the process ends must not hold up
  // the exit by a join.
  static CommandPools* instance = new CommandPools();
  return *instance;
}

void give_back_memory(const shell::AppHandle& app) {
  try {
    auto db = app.state<AppState>().db.lock();
    release_database_memory(*db);
  } catch (const std::exception&) {
    // Only memory stays taken; the command's outcome does not depend on it.
  }
  release_free_memory();
}

void run_command(const shell::AppHandle& app, const std::string& name, const commands::Command& command,
                 const nlohmann::json& args, const shell::Resolver& resolve) {
  shell::Reply reply{false, "command " + name + " ended without an answer"};
  // A panic, or an exception that no command expects, ends only this task; the guard has it
  // recorded, and the caller still gets an answer.
  run_guarded([&] {
    try {
      commands::Args decoded(name, args);
      reply = shell::Reply{true, command.handler(app, decoded)};
    } catch (const commands::InvalidArgs& e) {
      reply = shell::Reply{false, e.what()};
    } catch (const commands::CommandError& e) {
      reply = shell::Reply{false, e.message()};
    } catch (const sqlite::Error& e) {
      reply = shell::Reply{false, e.what()};
    } catch (const std::exception& e) {
      reply = shell::Reply{false, e.what()};
      throw;
    } catch (...) {
      reply = shell::Reply{false, "unknown error"};
      throw;
    }
  });
  // The long commands (a re-match of every stored trigger, an export or import) allocate much and
  // free it when done: the pages go back to the system before the answer.
  if (command.workload == commands::Workload::Blocking) give_back_memory(app);
  try {
    resolve(std::move(reply));
  } catch (...) {
    // The caller is gone (a closed view); nobody is left to tell.
  }
}

}  // namespace

bool route_command(const shell::AppHandle& app, const std::string& name, nlohmann::json args, shell::Resolver resolve) {
  const auto& table = commands::all_commands();
  auto it = table.find(name);
  if (it == table.end()) return false;
  const std::string& command_name = it->first;
  const commands::Command& command = it->second;  // the table outlives every task
  auto& pools = command_pools();
  if (command.workload == commands::Workload::Quick) {
    asio::post(pools.quick, [app, &command_name, &command, args = std::move(args), resolve = std::move(resolve)] {
      run_command(app, command_name, command, args, resolve);
    });
    return true;
  }
  if (!pools.take_blocking_place()) {
    try {
      resolve(shell::Reply{false, "Ostrel is busy with " + std::to_string(CommandPools::kMaxBlockingUnderWay) +
                                      " slow commands (file dialogs, imports, exports, opening links, re-matching); "
                                      "try again once one of them has finished"});
    } catch (...) {
      // The caller is gone; nobody is left to tell.
    }
    return true;
  }
  // The place is free again before the answer, so a caller that waits for it may send the next.
  shell::Resolver answer = [resolve = std::move(resolve)](shell::Reply reply) {
    command_pools().blocking_under_way.fetch_sub(1);
    resolve(std::move(reply));
  };
  asio::post(pools.blocking, [app, &command_name, &command, args = std::move(args), answer = std::move(answer)] {
    run_command(app, command_name, command, args, answer);
  });
  return true;
}

}  // namespace ostrel
