#pragma once
// The one grant of the program: window "main", the application's own pages only, no web-view
// labels, no remote addresses, no scopes and no denials.
#include "shell/acl.hpp"

namespace ostrel::shell {

// The resolved table: 119 command keys.
PermissionTable main_window_permissions();

}  // namespace ostrel::shell
