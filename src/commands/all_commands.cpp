#include "commands/all_commands.hpp"

#include "commands/delete_commands/delete_commands.hpp"
#include "commands/insert_commands/insert_commands.hpp"
#include "commands/select_commands/select_commands.hpp"
#include "commands/update_commands/update_commands.hpp"
#include "commands/utils/editing_support.hpp"
#include "commands/utils/utils.hpp"
#include "matcher/match_past_triggers.hpp"
#include "state/app_state.hpp"

namespace ostrel::commands {

void register_all_commands(CommandTable& table) {
  select_commands::register_commands(table);
  insert_commands::register_commands(table);
  update_commands::register_commands(table);
  delete_commands::register_commands(table);
  utils::register_commands(table);
  // Holds the database lock for as long as every stored trigger takes to match (the read commands
  // answer meanwhile from readers of their own); counted as running for its whole length.
  add_command(
      table, "match_past_triggers",
      [](const shell::AppHandle& app, const Args&) -> Result {
        auto& running = app.state<AppState>().past_matches_running;
        ++running;
        struct Done {
          std::atomic<int>& running;
          ~Done() { --running; }
        } done{running};
        return utils::or_command_error(
            [&] { return matcher::match_past_triggers(app.state<AppState>(), app.events()); });
      },
      Workload::Blocking);
  // Whether a re-match runs now, for pages opened while one runs.
  add_command(table, "is_matching_past_triggers", [](const shell::AppHandle& app, const Args&) -> Result {
    return app.state<AppState>().past_matches_running.load() > 0;
  });
}

const CommandTable& all_commands() {
  static const CommandTable table = [] {
    CommandTable t;
    register_all_commands(t);
    return t;
  }();
  return table;
}

}  // namespace ostrel::commands
