#include "main/setup.hpp"

#include <memory>

#include "base/panic.hpp"
#include "commands/utils/utils.hpp"
#include "data_collection/data_collection.hpp"
#include "data_collection/keyword_sync.hpp"
#include "main/database.hpp"
#include "main/handlers.hpp"
#include "main/panic_recorder.hpp"
#include "main/settings_flag.hpp"
#include "matcher/matcher.hpp"
#include "state/app_state.hpp"
#include "tracker/leftover_spans.hpp"

namespace ostrel::app {

void setup_app(const shell::AppHandle& app, const std::vector<migrations::MigrationEntry>& migrations) {
  // 1. The activation policy "accessory" (no dock entry) has no counterpart on our desktops: the
  //    window is an ordinary one and the tray item is the program's resident face.

  // 2. The one window, on the interface's entry page.
  shell::WindowOptions window;
  window.label = "main";
  window.url = "index.html";
  window.title = "Ostrel";
  window.min_width = 1150;
  window.min_height = 886;
  app.create_window(window);

  // 3. The tray menu.
  auto tray = app.tray_by_id("main");
  if (!tray) panic("tray icon \"main\" not found");
  tray->set_menu({shell::MenuItem::item("toggle", "Open Dashboard"), shell::MenuItem::separator_item(),
                  shell::MenuItem::item("quit", "Quit")},
                 &handle_tray_menu_event);

  // 4.-10. The data directory was resolved (and made private) by the entry, which locks it for this
  //    instance; the database is opened there, migrated with its pragmas and moved into the state.
  //    Staging files of an import that was cut short hold a whole copy of the data: removed first.
  auto& state = app.state<AppState>();
  commands::utils::remove_leftover_imports(app.data_dir());
  swap_database(state, open_database(app.data_dir(), migrations));
  //    Spans an older build had closed but not yet stored wait in its span file: stored now, once.
  {
    auto db = state.db.lock();
    tracker::store_leftover_spans(*db, app.data_dir() / tracker::kLeftoverSpansFileName);
  }

  // 11. The data-collection opt-in.
  state.data_collection_enabled.store(load_data_collection_flag(app));

  // 12. The first matcher.
  matcher::generate_matcher(state);

  // 13. From here on every panic is stored as a crash record.
  install_panic_recorder(app);

  // 14. The web service's two threads.
  spawn_detached(app, [](shell::AppHandle a) { data_collection::init(std::move(a)); });
  spawn_detached(app, &data_collection::run_keywords_collection);
}

shell::SetupHook make_setup_hook(std::vector<migrations::MigrationEntry> migrations) {
  auto list = std::make_shared<std::vector<migrations::MigrationEntry>>(std::move(migrations));
  return [list](const shell::AppHandle& app) {
    // Released when the hook returns, whether it succeeds or not.
    auto owned = std::move(*list);
    list->clear();
    try {
      setup_app(app, owned);
    } catch (const sqlite::Error& e) {
      // Damage that only a later step reads (a table's pages) is named as such too.
      if (is_damaged_database(e)) throw DamagedDatabaseError(app.data_dir() / kDatabaseFileName, e.what());
      throw;
    }
  };
}

}  // namespace ostrel::app
