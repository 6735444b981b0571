// Resolution of the capability against the manifests. The one step that can fail at start-up
// with the compiled-in sources is compiling the window pattern.
#include "shell/acl/acl.h"

#include <set>
#include <utility>

#include "shell/acl/glob.h"

namespace shell::acl {
namespace {

using nlohmann::json;

// Every resolution error carries the "permission set: " prefix.
Failure bad(const std::string& why) { return fail("permission set: " + why); }

// An absent key yields an empty list, and a non-list or a non-text entry is an error. Each pattern
// is compiled only to reject bad ones early; the raw text is kept, and any_matches compiles it
// again at check time.
Result<std::vector<std::string>> patterns(const json& capability, const char* key) {
  std::vector<std::string> out;
  if (!capability.contains(key)) return out;
  const json& list = capability[key];
  if (!list.is_array()) return bad(std::string("capability \"") + key + "\" is not a list");
  for (const json& item : list) {
    if (!item.is_string()) return bad(std::string("capability \"") + key + "\" holds a non-text");
    auto glob = Glob::compile(item.get<std::string>());
    if (!glob) return bad(glob.error());
    out.push_back(item.get<std::string>());
  }
  return out;
}

// "core:app:default" → {"core:app", "default"}; the identifier follows the last ":".
std::pair<std::string, std::string> split_reference(const std::string& reference) {
  // Splits at the last colon: "a:b:c" gives {"a:b", "c"}. A reference with no colon gets an empty
  // manifest key, so it must be offered by the manifest stored under "".
  auto colon = reference.rfind(':');
  if (colon == std::string::npos) return {"", reference};
  return {reference.substr(0, colon), reference.substr(colon + 1)};
}

struct Reached {
  std::string manifest_key;
  const Permission* permission;
};

// Walks a reference down to permissions, keeping the order in which they are first reached.
// Each (manifest, identifier) is visited once, so a cycle of sets ends and no grant repeats.
class Expander {
 public:
  explicit Expander(const std::map<std::string, Manifest>& manifests) : manifests_(manifests) {}

  Status expand(const std::string& manifest_key, const std::string& identifier) {
    // The newline joins the two parts into one visited key. A repeat visit returns success without
    // adding anything, which also breaks cycles between sets.
    if (!visited_.insert(manifest_key + "\n" + identifier).second) return Status::success();
    const std::string name = manifest_key.empty() ? identifier : manifest_key + ":" + identifier;
    auto m = manifests_.find(manifest_key);
    if (m == manifests_.end()) return bad("no manifest offers \"" + name + "\"");
    const Manifest& manifest = m->second;
    const PermissionSet* set = nullptr;
    // When the default set's identifier matches, it is used even if a named set has the same name.
    // Any matching set shadows a permission with that identifier.
    if (identifier == manifest.default_set.identifier) set = &manifest.default_set;
    if (auto s = manifest.sets.find(identifier); set == nullptr && s != manifest.sets.end())
      set = &s->second;
    if (set != nullptr) {
      for (const std::string& member : set->members) {
        // A member without a colon is looked up in the same manifest: "allow-read" inside manifest
        // "fs" becomes ("fs", "allow-read"). A member with a colon is split like a top-level
        // reference.
        auto [key, id] = member.find(':') == std::string::npos
                             ? std::make_pair(manifest_key, member)
                             : split_reference(member);
        if (Status st = expand(key, id); !st) return st;
      }
      return Status::success();
    }
    auto p = manifest.permissions.find(identifier);
    if (p == manifest.permissions.end()) return bad("unknown permission \"" + name + "\"");
    // The pointer refers into the manifest map, so it is only valid while that map lives. resolve
    // uses it before returning, and add_permission copies out what it needs.
    reached_.push_back({manifest_key, &p->second});
    return Status::success();
  }

  const std::vector<Reached>& reached() const { return reached_; }

 private:
  const std::map<std::string, Manifest>& manifests_;
  std::set<std::string> visited_;
  std::vector<Reached> reached_;
};

// A permission with no platform list applies everywhere. Otherwise it applies only when "linux"
// appears in the list.
bool for_this_platform(const Permission& p) {
  if (!p.platforms) return true;
  for (const std::string& platform : *p.platforms)
    if (platform == "linux") return true;
  return false;
}

Status add_permission(Resolved& out, const Reached& r, const Grant& grant) {
  const Permission& p = *r.permission;
  if (!for_this_platform(p)) return Status::success();
  const std::string plugin = plugin_name(r.manifest_key);
  const bool has_commands = !p.allowed_commands.empty() || !p.denied_commands.empty();
  const bool has_scope = p.allowed_scope || p.denied_scope;
  // Command scopes would need a place in Grant; no manifest of ours has one, so refuse rather
  // than silently widen them into global scopes.
  if (has_commands && has_scope)
    return bad("permission \"" + r.manifest_key + ":" + p.identifier +
               "\" has a command scope, which this shell does not support");
  // Keys take the form "plugin:<plugin>|<command>". Two reached permissions naming the same
  // command append the grant twice under one key.
  for (const std::string& command : p.allowed_commands)
    out.allowed["plugin:" + plugin + "|" + command].push_back(grant);
  for (const std::string& command : p.denied_commands)
    out.denied["plugin:" + plugin + "|" + command].push_back(grant);
  // Scopes are merged per plugin across all permissions and are not tied to the grant, so any
  // window allowed a command sees the same scope.
  if (has_scope) {
    Scope& scope = out.global_scopes[plugin];
    if (p.allowed_scope)
      scope.allow.insert(scope.allow.end(), p.allowed_scope->begin(), p.allowed_scope->end());
    if (p.denied_scope)
      scope.deny.insert(scope.deny.end(), p.denied_scope->begin(), p.denied_scope->end());
  }
  return Status::success();
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  for (const std::string& pattern : patterns) {
    auto glob = Glob::compile(pattern);  // resolve has checked it; a bad one matches nothing
    if (glob && glob->matches(label)) return true;
  }
  return false;
}

bool url_matches(const json& value, std::string_view url) {
  // A scope entry must be an object with a text "url". Any other entry never matches, and neither
  // does a pattern that fails to compile.
  if (!value.is_object() || !value.contains("url") || !value["url"].is_string()) return false;
  auto glob = Glob::compile(value["url"].get<std::string>());
  return glob && glob->matches(url);
}

}  // namespace

Result<std::shared_ptr<const Resolved>> resolve(const json& capability) {
  return resolve(capability, build_manifests());
}

Result<std::shared_ptr<const Resolved>> resolve(const json& capability,
                                                const std::map<std::string, Manifest>& manifests) {
  if (!capability.is_object()) return bad("the capability is not a JSON object");
  Grant grant;
  auto windows = patterns(capability, "windows");
  if (!windows) return Failure{windows.error()};
  auto webviews = patterns(capability, "webviews");
  if (!webviews) return Failure{webviews.error()};
  grant.windows = std::move(windows.value());
  grant.webviews = std::move(webviews.value());

  // An absent "local" counts as true.
  const json local = capability.value("local", json(true));
  if (!local.is_boolean()) return bad("capability \"local\" is not a boolean");
  grant.local = local.get<bool>();
  // Remote pages would need their own address patterns in a grant; refuse them outright.
  if (capability.contains("remote") && !capability["remote"].is_null()) {
    const json& remote = capability["remote"];
    if (!remote.is_object() || !remote.value("urls", json::array()).empty())
      return bad("remote pages are not supported by this shell");
  }

  // An absent list resolves to no permissions, so every later check refuses.
  const json permissions = capability.value("permissions", json::array());
  if (!permissions.is_array()) return bad("capability \"permissions\" is not a list");
  Expander expander(manifests);
  for (const json& entry : permissions) {
    if (!entry.is_string()) return bad("capability permission entries must be texts");
    auto [key, id] = split_reference(entry.get<std::string>());
    if (Status st = expander.expand(key, id); !st) return Failure{st.error()};
  }

  auto out = std::make_shared<Resolved>();
  // Every reached permission gets the same grant, built once from the capability's window,
  // web-view and local fields.
  for (const Reached& r : expander.reached())
    if (Status st = add_permission(*out, r, grant); !st) return Failure{st.error()};
  return std::shared_ptr<const Resolved>(std::move(out));
}

Status check(const Resolved& resolved, std::string_view command, std::string_view window_label,
             std::string_view webview_label, bool own_content) {
  const std::string key(command);
  Status refused = fail("Command " + key + " not allowed by ACL");
  // A deny entry wins over any allow entry, whatever the window.
  if (resolved.denied.count(key) != 0) return refused;
  auto it = resolved.allowed.find(key);
  if (it == resolved.allowed.end()) return refused;
  for (const Grant& grant : it->second) {
    // A grant counts only for the program's own content with local set. It then passes when either
    // the window label or the web-view label matches one of its patterns: windows ["main"] admits
    // window "main" from any web view.
    if (!(own_content && grant.local)) continue;
    if (any_matches(grant.windows, window_label) || any_matches(grant.webviews, webview_label))
      return Status::success();
  }
  return refused;
}

Status check(const Resolved& resolved, std::string_view command, std::string_view window_label,
             bool own_content) {
  // With no separate web view, the window label is matched against both pattern lists.
  return check(resolved, command, window_label, window_label, own_content);
}

bool scope_allows_url(const Scope& scope, std::string_view url) {
  // Deny is checked first, so a URL in both lists is refused. A URL that matches neither list is
  // refused too, which includes every URL when the scope is empty.
  for (const json& value : scope.deny)
    if (url_matches(value, url)) return false;
  for (const json& value : scope.allow)
    if (url_matches(value, url)) return true;
  return false;
}

}  // namespace shell::acl
