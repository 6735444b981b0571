// The permission set of the shell's plugin commands: the resolved tables that decide each
// "plugin:NAME|COMMAND" call from the page. Built once at start-up; read-only afterwards.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/result.h"

namespace shell::acl {

struct Grant {
  bool local = true;                        // the application's own content
  std::vector<std::string> windows;         // window-label patterns
  std::vector<std::string> webviews;        // web-view-label patterns
};

struct Scope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct Resolved {
  std::map<std::string, std::vector<Grant>> allowed;  // key "plugin:NAME|COMMAND"
  std::map<std::string, std::vector<Grant>> denied;
  std::map<std::string, Scope> global_scopes;         // by plugin name
};

// Resolves the capability source (JSON) against the shell's manifests.
Result<std::shared_ptr<const Resolved>> resolve(const nlohmann::json& capability);

// Decides one plugin call: `command` is the full name ("plugin:app|version").
// Fails with "Command " + command + " not allowed by ACL".
Status check(const Resolved& resolved, std::string_view command, std::string_view window_label,
             bool own_content);

}  // namespace shell::acl
