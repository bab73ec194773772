#pragma once
// Once the window's web view is gone, the process still holds resident what the web engine
// touched: pages of its libraries' code and data, and heap it has freed. Handing them back lets
// the resident program cost what it uses while it waits in the tray, whatever other processes
// share the same libraries; whatever is used again is read back in on demand (from the page
// cache, as after any reclaim).

namespace ostrel::shell::gtk {

// Returns freed heap to the system, asks the kernel to reclaim the clean pages of the program's
// read-only file mappings, and drops this process's mappings of the code and read-only data of
// its loaded objects where they still hold only the files' own pages (pages other processes map
// too, which the reclaim leaves). Best effort: a kernel without the reclaim request leaves those
// pages where they are.
void release_idle_memory() noexcept;

}  // namespace ostrel::shell::gtk
