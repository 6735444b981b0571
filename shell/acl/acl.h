// The permission set of the shell's plugin commands: the resolved tables that decide each
// "plugin:NAME|COMMAND" call from the page. Built once at start-up; read-only afterwards, so a
// Resolved may be read from any thread without a lock.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/acl/manifest.h"
#include "shell/result.h"

namespace shell::acl {

struct Grant {
  bool local = true;                  // the application's own content
  std::vector<std::string> windows;   // window-label patterns (globs, checked by resolve)
  std::vector<std::string> webviews;  // web-view-label patterns
};

struct Scope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct Resolved {
  std::map<std::string, std::vector<Grant>> allowed;  // key "plugin:NAME|COMMAND"
  std::map<std::string, std::vector<Grant>> denied;
  std::map<std::string, Scope> global_scopes;  // by plugin name
};

// Resolves the capability source (JSON) against the shell's manifests (build_manifests()).
// Fails with "permission set: why" when the capability is malformed, names a permission that
// no manifest offers, or holds a window or web-view pattern that does not compile.
Result<std::shared_ptr<const Resolved>> resolve(const nlohmann::json& capability);
// The same against the given manifests.
Result<std::shared_ptr<const Resolved>> resolve(const nlohmann::json& capability,
                                                const std::map<std::string, Manifest>& manifests);

// Decides one plugin call: `command` is the full name ("plugin:app|version"). It runs when its
// key is allowed, not denied, and a grant of the call's context (`own_content`) has a window
// pattern matching `window_label` or a web-view pattern matching `webview_label`.
// Fails with "Command " + command + " not allowed by ACL".
Status check(const Resolved& resolved, std::string_view command, std::string_view window_label,
             std::string_view webview_label, bool own_content);
// For a web view whose label is its window's label.
Status check(const Resolved& resolved, std::string_view command, std::string_view window_label,
             bool own_content);

// True when `url` matches the glob in the "url" member of one of the scope's allowed values and
// of none of its denied values. Values without a text "url" match nothing.
bool scope_allows_url(const Scope& scope, std::string_view url);

}  // namespace shell::acl
