// The shell's plugin commands ("plugin:NAME|COMMAND"), checked against the permission set
// before they run. The desktop shell provides a PluginHost; tests provide a stand-in.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/app_context.h"
#include "shell/invoke.h"
#include "shell/result.h"

namespace shell {

// What the plugin commands ask of the running shell, about the calling window. Main thread.
class PluginHost {
 public:
  virtual ~PluginHost() = default;
  virtual const AppContext& context() const = 0;
  virtual Status open_url(const std::string& url) = 0;  // the desktop's default handler
  // Simple queries of the calling window; each answers a JSON value or an error text.
  // Names are the window plugin's command names ("title", "is_visible", "inner_size", …).
  virtual Result<nlohmann::json> window_query(const std::string& window_label,
                                              const std::string& command) = 0;
};

// The shell's own version, answered by the application plugin's framework-version command.
inline constexpr char kShellVersion[] = "1.0.0";

// Checks `call` (a name beginning "plugin:") against the permission set and runs it, answering
// its reply exactly once, before it returns. `own_content`: the calling page is of the shell's
// own origin. Main thread.
// - The set is host.context().acl; without one every call is refused. The calling window is
//   call.window's label, or call.webview_label when the window is gone.
// - Refused: "Command " + call.command + " not allowed by ACL"; nothing runs.
// - Served: app version, name, identifier, shell_version, bundle_type (null),
//   supports_multiple_windows (false); the window plugin's plain queries (title, is_*,
//   inner/outer size and position, scale_factor, theme) through window_query, about the
//   window named by a text argument "label" or else the calling one; opener open_url (argument
//   "url", held to the opener's scope: "Not allowed to open url " + the address).
// - Any other allowed command: "Command " + call.command + " is not served by this shell".
void handle_plugin_command(PluginHost& host, Invoke& call, bool own_content);

}  // namespace shell
