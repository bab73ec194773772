#pragma once
// Once the window's web view is gone, the process still holds resident what the web engine
// touched: pages of its libraries' code and data, and heap it has freed. Handing them back lets
// the resident program cost what it uses while it waits in the tray; whatever is used again is
// read back in on demand (from the page cache, as after any reclaim).

namespace ostrel::shell::gtk {

// Returns freed heap to the system and asks the kernel to reclaim the clean pages of the
// program's file-backed read-only mappings. Best effort: a kernel without the request leaves
// them where they are.
void release_idle_memory() noexcept;

}  // namespace ostrel::shell::gtk
