// The plugin commands that this shell serves. Every call is first decided by the permission
// set; an allowed command that the shell does not serve is answered with an error that names
// it, never with a made-up value.
#include "shell/plugins.h"

#include <set>
#include <string_view>

#include "shell/acl/acl.h"

namespace shell {
namespace {

using nlohmann::json;

// The window plugin's commands that are plain questions about one window; the host answers.
const std::set<std::string, std::less<>>& window_queries() {
  static const std::set<std::string, std::less<>> kQueries = {
      "inner_position", "inner_size",     "is_always_on_top",
      "is_closable",    "is_decorated",   "is_enabled",
      "is_focused",     "is_fullscreen",  "is_maximizable",
      "is_maximized",   "is_minimizable", "is_minimized",
      "is_resizable",   "is_visible",     "outer_position",
      "outer_size",     "scale_factor",   "theme",
      "title"};
  return kQueries;
}

std::string not_served(const Invoke& call) {
  return "Command " + call.command + " is not served by this shell";
}

const json* argument(const Invoke& call, std::string_view key) {
  const json* args = std::get_if<json>(&call.body);
  if (args == nullptr || !args->is_object()) return nullptr;
  auto it = args->find(std::string(key));
  return it == args->end() ? nullptr : &*it;
}

// A required text argument, failing with the shell's invalid-argument text.
Result<std::string> text_argument(const Invoke& call, const std::string& command,
                                  const std::string& key) {
  const std::string frame = "invalid args `" + key + "` for command `" + command + "`: ";
  if (std::holds_alternative<RawBytes>(call.body))
    return fail(frame + "command " + command + " expected a value for key " + key +
                " but the IPC call used a bytes payload");
  const json* value = argument(call, key);
  if (value == nullptr) return fail(frame + "command " + command + " missing required key " + key);
  if (!value->is_string())
    return fail(frame + "invalid type: " + value->type_name() + ", expected a string");
  return value->get<std::string>();
}

// Control characters have no place in an address; refusing them keeps odd bytes away from the
// desktop's URL handler even when a scope pattern's "*" would take them.
bool has_control_character(std::string_view url) {
  for (char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

void app_command(PluginHost& host, Invoke& call, std::string_view command) {
  const AppContext& ctx = host.context();
  if (command == "version") return call.reply.resolve(ctx.package.version.to_string());
  if (command == "name") return call.reply.resolve(ctx.package.name);
  if (command == "identifier") return call.reply.resolve(ctx.identifier);
  if (command == "shell_version") return call.reply.resolve(std::string(kShellVersion));
  if (command == "bundle_type") return call.reply.resolve_null();  // not run from a bundle
  if (command == "supports_multiple_windows") return call.reply.resolve(false);
  if (command == "register_listener" || command == "remove_listener")
    return call.reply.reject(not_served(call) + ": application listeners are not supported");
  call.reply.reject(not_served(call));
}

void window_command(PluginHost& host, Invoke& call, std::string_view command,
                    const std::string& calling_window) {
  if (window_queries().count(command) == 0) return call.reply.reject(not_served(call));
  // The page may name the window it asks about; by default it is the calling one.
  std::string target = calling_window;
  if (const json* label = argument(call, "label"); label != nullptr && label->is_string())
    target = label->get<std::string>();
  auto answer = host.window_query(target, std::string(command));
  if (!answer) return call.reply.reject(answer.error());
  call.reply.resolve(answer.value());
}

void open_url(PluginHost& host, Invoke& call, const acl::Resolved& resolved) {
  auto url = text_argument(call, "open_url", "url");
  if (!url) return call.reply.reject(url.error());
  if (const json* with = argument(call, "with"); with != nullptr && !with->is_null())
    return call.reply.reject("Command " + call.command +
                             ": opening with a chosen application is not supported by this shell");
  auto scope = resolved.global_scopes.find("opener");
  if (scope == resolved.global_scopes.end() || has_control_character(url.value()) ||
      !acl::scope_allows_url(scope->second, url.value()))
    return call.reply.reject("Not allowed to open url " + url.value());
  if (Status st = host.open_url(url.value()); !st) return call.reply.reject(st.error());
  call.reply.resolve_null();
}

}  // namespace

void handle_plugin_command(PluginHost& host, Invoke& call, bool own_content) {
  const std::string calling_window = call.window ? call.window->label() : call.webview_label;
  const std::shared_ptr<const acl::Resolved>& resolved = host.context().acl;
  if (!resolved) return call.reply.reject("Command " + call.command + " not allowed by ACL");
  if (Status st =
          acl::check(*resolved, call.command, calling_window, call.webview_label, own_content);
      !st)
    return call.reply.reject(st.error());

  constexpr std::string_view kPrefix = "plugin:";
  std::string_view name = call.command;
  const auto bar = name.find('|');
  if (name.substr(0, kPrefix.size()) != kPrefix || bar == std::string_view::npos)
    return call.reply.reject(not_served(call));
  const std::string_view plugin = name.substr(kPrefix.size(), bar - kPrefix.size());
  const std::string_view command = name.substr(bar + 1);

  if (plugin == "app") return app_command(host, call, command);
  if (plugin == "window") return window_command(host, call, command, calling_window);
  if (plugin == "opener" && command == "open_url") return open_url(host, call, *resolved);
  call.reply.reject(not_served(call));
}

}  // namespace shell
