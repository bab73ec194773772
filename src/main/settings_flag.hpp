#pragma once
// The data-collection opt-in as the settings store ".settings" holds it.
#include "shell/app_handle.hpp"

namespace ostrel::app {

inline constexpr const char* kSettingsStoreName = own_files::kSettings.data();
inline constexpr const char* kDataCollectionKey = "is_data_collection_enabled";

// Reads `is_data_collection_enabled`: a JSON boolean gives its value, any other value gives false
// (and stays as it is); an absent key is inserted as false into the map, not saved, and reads as
// false. Throws the store's error.
bool load_data_collection_flag(const shell::AppHandle& app);

}  // namespace ostrel::app
