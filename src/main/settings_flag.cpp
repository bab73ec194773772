/*
 * Reads the data-collection opt-in from the settings store, inserting false under the key when it
 * is absent.
 */
#include "main/settings_flag.hpp"

#include "shell/settings_store.hpp"

namespace ostrel::app {

bool load_data_collection_flag(const shell::AppHandle& app) {
  auto store = app.store(kSettingsStoreName);
  if (auto value = store->get(kDataCollectionKey)) return value->is_boolean() && value->get<bool>();
  store->set(kDataCollectionKey, false);
  return false;
}

}  // namespace ostrel::app
