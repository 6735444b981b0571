// The launcher badge through the Unity LauncherEntry interface: an Update signal on the
// application's own session-bus connection. Main thread.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>

#include "shell/result.h"

namespace shell::gtk {

// Shows `count` on the launcher entry of `desktop_id` ("com.kelm.quillbox.desktop.desktop"),
// or removes the badge for none.
Status send_launcher_badge(GDBusConnection* connection, const std::string& desktop_id,
                           std::optional<std::int64_t> count);

}  // namespace shell::gtk
