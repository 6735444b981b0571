/*
 * Builds each plugin's permission manifest from its compiled-in source. Every command yields an
 * "allow-" and a "deny-" permission whose identifiers write "_" as "-", and the source's default
 * members become the "default" set. The "opener" manifest also gets a URL-scope permission.
 * plugin_name drops a "core:" prefix to get the plugin name.
 */
#include "shell/acl/manifest.h"

namespace shell::acl {
namespace {

std::string dashed(std::string_view command) {
  std::string out(command);
  for (char& c : out)
    if (c == '_') c = '-';
  return out;
}

// The one permission that is not formed from a command: the opener's default address scope.
Permission default_urls_permission() {
  Permission p;
  p.identifier = "allow-default-urls";
  p.allowed_scope.emplace();
  // Each scope value is an object whose "url" member holds a glob, the form scope_allows_url
  // reads.
  for (const char* pattern : {"mailto:*", "tel:*", "http://*", "https://*"}) {
    nlohmann::json value = nlohmann::json::object();
    value["url"] = pattern;
    p.allowed_scope->push_back(std::move(value));
  }
  return p;
}

}  // namespace

std::string plugin_name(std::string_view manifest_key) {
  constexpr std::string_view kCorePrefix = "core:";
  if (manifest_key.substr(0, kCorePrefix.size()) == kCorePrefix)
    return std::string(manifest_key.substr(kCorePrefix.size()));
  return std::string(manifest_key);
}

// "set_title" gives "allow-set-title" and "deny-set-title".
std::string allow_identifier(std::string_view command) { return "allow-" + dashed(command); }
std::string deny_identifier(std::string_view command) { return "deny-" + dashed(command); }

std::map<std::string, Manifest> build_manifests() {
  std::map<std::string, Manifest> manifests;
  for (const ManifestSource& source : manifest_sources()) {
    // operator[] merges sources that share a key into one manifest, and emplace keeps the first
    // permission under a repeated identifier.
    Manifest& m = manifests[std::string(source.key)];
    m.default_set.identifier = "default";
    m.default_set.description = "";
    m.default_set.members.assign(source.default_members.begin(), source.default_members.end());
    for (std::string_view command : source.commands) {
      Permission allow;
      allow.identifier = allow_identifier(command);
      allow.allowed_commands = {std::string(command)};
      Permission deny;
      deny.identifier = deny_identifier(command);
      deny.denied_commands = {std::string(command)};
      m.permissions.emplace(allow.identifier, std::move(allow));
      m.permissions.emplace(deny.identifier, std::move(deny));
    }
    if (source.key == "opener") {
      Permission urls = default_urls_permission();
      m.permissions.emplace(urls.identifier, std::move(urls));
    }
  }
  return manifests;
}

}  // namespace shell::acl
