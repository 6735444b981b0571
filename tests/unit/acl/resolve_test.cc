/*
 * Tests shell::acl::resolve. It turns a capability (windows, webviews, local flag and a list of
 * permission identifiers) into a Resolved table: allowed and denied grant lists keyed
 * "plugin:<plugin>|<command>", plus global scopes per plugin. Most tests use the shipped
 * default.json from the source tree, some patched. Others pass a small hand-built manifest map as
 * a second argument. Every error seen here starts with "permission set: ".
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "shell/acl/acl.h"

namespace {

using nlohmann::json;
using shell::acl::Resolved;

// The file is read fresh on each call, so every test can change its own copy. If the file is
// missing, the stream yields empty text and json::parse throws, failing the test.
json shipped_capability() {
  std::ifstream in(std::string(QUILLBOX_SOURCE_DIR) + "/backend/capabilities/default.json");
  std::ostringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

// The union of the default sets that the capability reaches, written out by hand.
const std::vector<std::string> kAllowedKeys = {
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|shell_version",
    "plugin:app|supports_multiple_windows",
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|theme",
    "plugin:window|title",
};

// Each allowed key has exactly one grant: local, window pattern "main", no web views. The keys
// come out in map order, and core manifests lose their "core:" prefix, so "core:app" gives
// "plugin:app|...".
TEST(Resolve, ShippedCapabilityGivesTheDefaultTables) {
  auto resolved = shell::acl::resolve(shipped_capability());
  ASSERT_TRUE(resolved.ok()) << resolved.error();
  const Resolved& r = *resolved.value();

  // A guard on the hand-written list. 94 = 8 app + 4 event + 5 image + 22 menu + 8 path + 1
  // resources + 12 tray + 4 webview + 28 window + 2 opener, because allow-default-urls adds no
  // command.
  ASSERT_EQ(kAllowedKeys.size(), 94u);
  std::vector<std::string> keys;
  for (const auto& [key, grants] : r.allowed) {
    keys.push_back(key);
    SCOPED_TRACE(key);
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_TRUE(grants[0].local);
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(grants[0].webviews.empty());
    EXPECT_NE(key.rfind("plugin:deep-link|", 0), 0u) << "deep-link is not granted";
  }
  EXPECT_EQ(keys, kAllowedKeys);
  EXPECT_TRUE(r.denied.empty());

  // Only the opener adds a global scope. allow-default-urls' allowed scope becomes its allow list,
  // in manifest order.
  ASSERT_EQ(r.global_scopes.size(), 1u);
  const shell::acl::Scope& opener = r.global_scopes.at("opener");
  // Converting the vector of entries to json lets it be compared with one parsed array.
  EXPECT_EQ(json(opener.allow),
            json::parse(R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},
                            {"url":"https://*"}])"));
  EXPECT_TRUE(opener.deny.empty());
}

TEST(Resolve, ExplicitPermissionsAndDenials) {
  // Explicit "<manifest>:<permission>" identifiers each add one command to allowed or denied. No
  // default set is reached, so no global scope appears.
  json capability = shipped_capability();
  capability["permissions"] = {"core:window:allow-set-title", "core:window:allow-title",
                               "core:window:deny-title", "core:image:allow-new"};
  auto resolved = shell::acl::resolve(capability);
  ASSERT_TRUE(resolved.ok()) << resolved.error();
  const Resolved& r = *resolved.value();
  std::vector<std::string> allowed, denied;
  for (const auto& [key, grants] : r.allowed) allowed.push_back(key);
  for (const auto& [key, grants] : r.denied) denied.push_back(key);
  EXPECT_EQ(allowed, (std::vector<std::string>{"plugin:image|new", "plugin:window|set_title",
                                               "plugin:window|title"}));
  // title sits in both tables, and check consults the denial first.
  EXPECT_EQ(denied, std::vector<std::string>{"plugin:window|title"});
  EXPECT_TRUE(r.global_scopes.empty());
  // The denial wins over the grant.
  EXPECT_FALSE(shell::acl::check(r, "plugin:window|title", "main", true).ok());
  EXPECT_TRUE(shell::acl::check(r, "plugin:window|set_title", "main", true).ok());
}

TEST(Resolve, MalformedCapabilitiesFail) {
  struct Case {
    const char* name;
    const char* patch;  // merged into the shipped capability
    const char* error_part;
  };
  // Each patch is a JSON merge patch: listed keys replace the shipped values, and arrays are
  // replaced whole. Errors cover bad glob patterns, wrong types, unknown permissions or manifests,
  // non-text entries and remote pages.
  const Case cases[] = {
      {"unclosed [ in window pattern", R"({"windows":["main["]})", "invalid glob pattern"},
      {"bad web view pattern", R"({"webviews":["[!"]})", "invalid glob pattern"},
      {"windows not a list", R"({"windows":"main"})", "\"windows\" is not a list"},
      {"unknown permission", R"({"permissions":["core:app:allow-everything"]})",
       "unknown permission \"core:app:allow-everything\""},
      {"unknown manifest", R"({"permissions":["fs:default"]})",
       "no manifest offers \"fs:default\""},
      {"bare identifier", R"({"permissions":["default"]})", "no manifest offers \"default\""},
      {"scoped entry", R"({"permissions":[{"identifier":"opener:default"}]})", "must be texts"},
      {"remote pages", R"({"remote":{"urls":["https://*"]}})", "remote pages are not supported"},
      {"local not boolean", R"({"local":"yes"})", "\"local\" is not a boolean"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json capability = shipped_capability();
    capability.merge_patch(json::parse(c.patch));
    auto resolved = shell::acl::resolve(capability);
    ASSERT_FALSE(resolved.ok());
    // First the common prefix is checked, then the part that names the specific problem.
    EXPECT_EQ(resolved.error().rfind("permission set: ", 0), 0u) << resolved.error();
    EXPECT_NE(resolved.error().find(c.error_part), std::string::npos) << resolved.error();
  }
  // A capability that is an array rather than an object also fails.
  EXPECT_FALSE(shell::acl::resolve(json::array()).ok());
}

// a's default set reaches b's, and b's reaches back to a's. resolve must stop this cycle, and
// "allow-go", listed twice, must still give a single grant.
TEST(Resolve, SetCyclesEndAndRepeatedPermissionsGrantOnce) {
  std::map<std::string, shell::acl::Manifest> manifests;
  auto& a = manifests["core:a"];
  // The braces fill identifier, description and member list.
  a.default_set = {"default", "", {"allow-go", "core:b:default", "allow-go"}};
  a.permissions["allow-go"].identifier = "allow-go";
  a.permissions["allow-go"].allowed_commands = {"go"};
  auto& b = manifests["core:b"];
  b.default_set = {"default", "", {"core:a:default", "allow-stop"}};
  b.permissions["allow-stop"].identifier = "allow-stop";
  b.permissions["allow-stop"].allowed_commands = {"stop"};
  b.permissions["allow-stop"].platforms = std::vector<std::string>{"macOS"};

  // No "local" key is given, and resolve still succeeds. "core:a" becomes the plugin "a" in the
  // keys.
  json capability = {{"windows", {"main"}}, {"permissions", {"core:a:default", "core:b:default"}}};
  auto resolved = shell::acl::resolve(capability, manifests);
  ASSERT_TRUE(resolved.ok()) << resolved.error();
  ASSERT_EQ(resolved.value()->allowed.size(), 1u) << "the macOS-only permission is left out";
  EXPECT_EQ(resolved.value()->allowed.at("plugin:a|go").size(), 1u);
}

// A command permission that carries its own allowed scope makes resolve fail with "command scope"
// in the error, instead of granting open_url without that scope.
TEST(Resolve, CommandScopesAreRefusedRatherThanWidened) {
  std::map<std::string, shell::acl::Manifest> manifests;
  auto& m = manifests["opener"];
  m.default_set = {"default", "", {"allow-open-url"}};
  auto& p = m.permissions["allow-open-url"];
  p.identifier = "allow-open-url";
  p.allowed_commands = {"open_url"};
  // A single scope entry, {"url":"*"}.
  p.allowed_scope = std::vector<json>{{{"url", "*"}}};
  auto resolved =
      shell::acl::resolve({{"windows", {"main"}}, {"permissions", {"opener:default"}}}, manifests);
  ASSERT_FALSE(resolved.ok());
  EXPECT_NE(resolved.error().find("command scope"), std::string::npos) << resolved.error();
}

}  // namespace
