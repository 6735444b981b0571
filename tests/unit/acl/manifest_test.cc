/*
 * Pins down the permission manifests returned by build_manifests, keyed by plugin such as "core",
 * "core:app" and "opener". Each Manifest maps permission identifiers to permissions, and each
 * permission holds allowed and denied command lists plus optional scopes, platforms and other
 * fields. Each manifest also has a default set of member identifiers. The tests check counts and
 * exact command names, the allow-/deny- naming rule with a twin for each, the opener's URL scope,
 * the stored order of default sets, and how much of its plugin each default set covers.
 */
#include "shell/acl/manifest.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using shell::acl::build_manifests;
using shell::acl::Manifest;

class Manifests : public ::testing::Test {
 protected:
  // The map is built once per test. std::map orders keys by byte comparison, and CountsPerManifest
  // lists its rows in that same order.
  const std::map<std::string, Manifest> manifests_ = build_manifests();
  // at throws std::out_of_range for an unknown key, and gtest reports that as a failure of the
  // test.
  const Manifest& at(const std::string& key) { return manifests_.at(key); }
};

// For each manifest the rows give three numbers: the distinct commands named by any permission,
// the permissions, and the default-set members. core:window has 78 commands and 156 permissions,
// two per command. opener has 3 commands but 7 permissions: six twins plus allow-default-urls.
// core names no commands, and its 9 members are other sets.
TEST_F(Manifests, CountsPerManifest) {
  struct Row {
    const char* key;
    std::size_t commands, permissions, default_members;
  };
  const Row rows[] = {
      {"core", 0, 0, 9},           {"core:app", 15, 30, 8},
      {"core:event", 4, 8, 4},     {"core:image", 5, 10, 5},
      {"core:menu", 22, 44, 22},   {"core:path", 8, 16, 8},
      {"core:resources", 1, 2, 1}, {"core:tray", 12, 24, 12},
      {"core:webview", 18, 36, 4}, {"core:window", 78, 156, 28},
      {"deep-link", 4, 8, 1},      {"opener", 3, 7, 3},
  };
  // Collecting the keys in map order and comparing them with the row order fails the test if a
  // manifest is added, dropped or renamed.
  std::vector<std::string> keys;
  for (const auto& [key, manifest] : manifests_) keys.push_back(key);
  std::vector<std::string> expected_keys;
  std::size_t total = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    expected_keys.push_back(row.key);
    const Manifest& m = at(row.key);
    // The set removes duplicates, so a command named by both its allow and its deny permission
    // counts once.
    std::set<std::string> commands;
    for (const auto& [id, p] : m.permissions) {
      commands.insert(p.allowed_commands.begin(), p.allowed_commands.end());
      commands.insert(p.denied_commands.begin(), p.denied_commands.end());
    }
    EXPECT_EQ(commands.size(), row.commands);
    EXPECT_EQ(m.permissions.size(), row.permissions);
    EXPECT_EQ(m.default_set.members.size(), row.default_members);
    // Every manifest's default set is called "default" with an empty description. No manifest has
    // other sets or a global scope schema.
    EXPECT_EQ(m.default_set.identifier, "default");
    EXPECT_EQ(m.default_set.description, "");
    EXPECT_TRUE(m.sets.empty());
    EXPECT_FALSE(m.global_scope_schema.has_value());
    total += m.permissions.size();
  }
  EXPECT_EQ(keys, expected_keys);
  // The rows sum to 30+8+10+44+16+2+24+36+156+8+7 = 341 permissions, a cross-check on the row
  // values.
  EXPECT_EQ(total, 341u);
}

// Every command of each manifest by name, so a misspelt or missing one fails: each has its
// allow and its deny permission, and no permission names any other command.
TEST_F(Manifests, CommandsOfEachManifestByName) {
  // The expected command names for each manifest key. core names none.
  const std::map<std::string, std::set<std::string>> commands = {
      {"core", {}},
      {"core:app",
       {"app_hide", "app_show", "bundle_type", "default_window_icon",
        "fetch_data_store_identifiers", "identifier", "name", "register_listener",
        "remove_data_store", "remove_listener", "set_app_theme", "set_dock_visibility",
        "supports_multiple_windows", "shell_version", "version"}},
      {"core:event", {"emit", "emit_to", "listen", "unlisten"}},
      {"core:image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"core:menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"core:path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"core:resources", {"close"}},
      {"core:tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible"}},
      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
        "set_webview_background_color", "set_webview_focus", "set_webview_position",
        "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_position",
        "webview_show", "webview_size"}},
      {"core:window",
       {"activity_name",
        "available_monitors",
        "center",
        "close",
        "create",
        "current_monitor",
        "cursor_position",
        "destroy",
        "get_all_windows",
        "hide",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "maximize",
        "minimize",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "request_user_attention",
        "scale_factor",
        "scene_identifier",
        "set_always_on_bottom",
        "set_always_on_top",
        "set_background_color",
        "set_badge_count",
        "set_badge_label",
        "set_closable",
        "set_content_protected",
        "set_cursor_grab",
        "set_cursor_icon",
        "set_cursor_position",
        "set_cursor_visible",
        "set_decorations",
        "set_effects",
        "set_enabled",
        "set_focus",
        "set_focusable",
        "set_fullscreen",
        "set_icon",
        "set_ignore_cursor_events",
        "set_max_size",
        "set_maximizable",
        "set_min_size",
        "set_minimizable",
        "set_overlay_icon",
        "set_position",
        "set_progress_bar",
        "set_resizable",
        "set_shadow",
        "set_simple_fullscreen",
        "set_size",
        "set_size_constraints",
        "set_skip_taskbar",
        "set_theme",
        "set_title",
        "set_title_bar_style",
        "set_visible_on_all_workspaces",
        "show",
        "start_dragging",
        "start_resize_dragging",
        "theme",
        "title",
        "toggle_maximize",
        "unmaximize",
        "unminimize"}},
      {"deep-link", {"get_current", "is_registered", "register", "unregister"}},
      {"opener", {"open_path", "open_url", "reveal_item_in_dir"}},
  };
  // Equal sizes plus a present key for each expected entry mean the two key sets are identical.
  ASSERT_EQ(manifests_.size(), commands.size());
  for (const auto& [key, names] : commands) {
    SCOPED_TRACE(key);
    // Counting before calling at makes a missing key an assertion failure with its trace, rather
    // than an exception.
    ASSERT_EQ(manifests_.count(key), 1u);
    std::set<std::string> allowed, denied;
    // The union runs over every permission of the manifest, so a command is found whichever
    // permission names it.
    for (const auto& [id, p] : at(key).permissions) {
      allowed.insert(p.allowed_commands.begin(), p.allowed_commands.end());
      denied.insert(p.denied_commands.begin(), p.denied_commands.end());
    }
    EXPECT_EQ(allowed, names);
    EXPECT_EQ(denied, names);
  }
}

// Each permission's identifier field equals its map key. It has no description, denied scope,
// platforms or version.
TEST_F(Manifests, EveryPermissionFollowsTheNamingRule) {
  for (const auto& [key, m] : manifests_) {
    for (const auto& [id, p] : m.permissions) {
      SCOPED_TRACE(key + ":" + id);
      EXPECT_EQ(p.identifier, id);
      // These optional fields turn true in the || only when they are set.
      EXPECT_FALSE(p.description || p.denied_scope || p.platforms || p.version);
      // allow-default-urls is exempt from the rest: it carries a scope and no command, which the
      // opener test checks below.
      if (key == "opener" && id == "allow-default-urls") continue;
      EXPECT_FALSE(p.allowed_scope.has_value());
      // Exactly one command, in exactly one of the two lists.
      ASSERT_EQ(p.allowed_commands.size() + p.denied_commands.size(), 1u);
      const bool allow = !p.allowed_commands.empty();
      std::string command = allow ? p.allowed_commands[0] : p.denied_commands[0];
      // The expected identifier is the command with underscores turned into dashes. For example,
      // allowing "fetch_data_store_identifiers" gives "allow-fetch-data-store-identifiers".
      for (char& c : command)
        if (c == '_') c = '-';
      EXPECT_EQ(id, (allow ? "allow-" : "deny-") + command);
      // Its twin exists.
      EXPECT_EQ(m.permissions.count((allow ? "deny-" : "allow-") + command), 1u);
    }
  }
  // The reverse direction for two multi-word commands: the identifier leads back to the
  // underscored command name.
  const auto& fetch = at("core:app").permissions.at("allow-fetch-data-store-identifiers");
  EXPECT_EQ(fetch.allowed_commands, std::vector<std::string>{"fetch_data_store_identifiers"});
  const auto& shell_version = at("core:app").permissions.at("allow-shell-version");
  EXPECT_EQ(shell_version.allowed_commands, std::vector<std::string>{"shell_version"});
}

// The permission map iterates in byte order. "allow-default-urls" comes before "allow-open-path"
// because 'd' < 'o', and every allow- identifier comes before every deny- identifier.
TEST_F(Manifests, OpenerPermissionsInByteOrderWithTheUrlScope) {
  std::vector<std::string> ids;
  for (const auto& [id, p] : at("opener").permissions) ids.push_back(id);
  EXPECT_EQ(ids,
            (std::vector<std::string>{"allow-default-urls", "allow-open-path", "allow-open-url",
                                      "allow-reveal-item-in-dir", "deny-open-path", "deny-open-url",
                                      "deny-reveal-item-in-dir"}));
  // allow-default-urls carries only an allowed scope: four URL entries, compared in this exact
  // order.
  const auto& urls = at("opener").permissions.at("allow-default-urls");
  EXPECT_TRUE(urls.allowed_commands.empty());
  EXPECT_TRUE(urls.denied_commands.empty());
  EXPECT_FALSE(urls.denied_scope.has_value());
  ASSERT_TRUE(urls.allowed_scope.has_value());
  const std::vector<nlohmann::json> expected = {nlohmann::json::parse(R"({"url":"mailto:*"})"),
                                                nlohmann::json::parse(R"({"url":"tel:*"})"),
                                                nlohmann::json::parse(R"({"url":"http://*"})"),
                                                nlohmann::json::parse(R"({"url":"https://*"})")};
  EXPECT_EQ(*urls.allowed_scope, expected);
}

// core:image and core:menu each have an "allow-new" for the command "new". The address check
// proves they are separate objects in separate manifests.
TEST_F(Manifests, TheTwoAllowNewAreKeptApart) {
  EXPECT_EQ(at("core:image").permissions.at("allow-new").allowed_commands,
            std::vector<std::string>{"new"});
  EXPECT_EQ(at("core:menu").permissions.at("allow-new").allowed_commands,
            std::vector<std::string>{"new"});
  EXPECT_NE(&at("core:image").permissions.at("allow-new"),
            &at("core:menu").permissions.at("allow-new"));
  // For these keys, plugin_name drops a leading "core:" and leaves a key without it unchanged.
  EXPECT_EQ(shell::acl::plugin_name("core:image"), "image");
  EXPECT_EQ(shell::acl::plugin_name("core:menu"), "menu");
  EXPECT_EQ(shell::acl::plugin_name("deep-link"), "deep-link");
}

// Default-set members stay in the order they were stored, not sorted. For example, core lists path
// before event, and opener puts allow-default-urls last.
TEST_F(Manifests, DefaultSetsKeepTheirStoredOrder) {
  // core's members are whole set references of the form "<manifest>:default", not permissions of
  // its own.
  EXPECT_EQ(at("core").default_set.members,
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_EQ(
      at("core:app").default_set.members,
      (std::vector<std::string>{"allow-version", "allow-name", "allow-shell-version",
                                "allow-identifier", "allow-bundle-type", "allow-register-listener",
                                "allow-remove-listener", "allow-supports-multiple-windows"}));
  EXPECT_EQ(at("core:menu").default_set.members.front(), "allow-new");
  EXPECT_EQ(at("core:path").default_set.members.front(), "allow-resolve-directory");
  EXPECT_EQ(at("core:window").default_set.members.front(), "allow-get-all-windows");
  EXPECT_EQ(at("core:window").default_set.members.back(), "allow-internal-toggle-maximize");
  EXPECT_EQ(at("opener").default_set.members,
            (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir",
                                      "allow-default-urls"}));
  EXPECT_EQ(at("deep-link").default_set.members, std::vector<std::string>{"allow-get-current"});
}

TEST_F(Manifests, DefaultSetMembersAreAllowPermissionsOfTheirManifest) {
  for (const auto& [key, m] : manifests_) {
    // core is skipped because its members name other manifests' sets rather than its own
    // permissions.
    if (key == "core") continue;
    std::set<std::string> seen;
    for (const std::string& member : m.default_set.members) {
      SCOPED_TRACE(key + ":" + member);
      // rfind("allow-", 0) == 0 is a prefix test, so every member must be an allow permission.
      EXPECT_EQ(member.rfind("allow-", 0), 0u);
      EXPECT_EQ(m.permissions.count(member), 1u);
      // insert returns false in second for a member already seen.
      EXPECT_TRUE(seen.insert(member).second) << "listed twice";
    }
  }
}

// A set is full when its members' allowed commands add up to the allowed commands of all the
// manifest's permissions. This compares counts, not sets. It works because each allow permission
// names at most one command and members are distinct, as checked above.
TEST_F(Manifests, DefaultSetCoverage) {
  // Sets that cover every command of their plugin; the others cover only part.
  const std::pair<const char*, bool> rows[] = {
      {"core:app", false},  {"core:event", true},    {"core:image", true},
      {"core:menu", true},  {"core:path", true},     {"core:resources", true},
      {"core:tray", true},  {"core:webview", false}, {"core:window", false},
      {"deep-link", false}, {"opener", false},
  };
  for (const auto& [key, full] : rows) {
    SCOPED_TRACE(key);
    const Manifest& m = at(key);
    std::size_t allow_count = 0;
    for (const auto& [id, p] : m.permissions) allow_count += p.allowed_commands.size();
    std::size_t covered = 0;
    for (const std::string& member : m.default_set.members)
      covered += m.permissions.at(member).allowed_commands.size();
    EXPECT_EQ(covered == allow_count, full);
  }
  std::size_t app_covered = 0;
  for (const std::string& member : at("core:app").default_set.members)
    app_covered += at("core:app").permissions.at(member).allowed_commands.size();
  // core:app's 8 members name one command each, so the set reaches 8 of the plugin's 15 commands.
  EXPECT_EQ(app_covered, 8u);
}

}  // namespace
