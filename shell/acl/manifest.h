// The permission manifests of the shell's plugins: for each plugin the permissions it offers
// (two per command, "allow-…" and "deny-…", by the naming rule) and its default set.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell::acl {

struct Permission {
  std::string identifier;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::string> description;
  std::optional<std::vector<nlohmann::json>> allowed_scope;
  std::optional<std::vector<nlohmann::json>> denied_scope;
  std::optional<std::vector<std::string>> platforms;
  std::optional<std::uint64_t> version;
};

// Members are identifiers of the same manifest, or "MANIFEST:SET" references to another one's
// set; they keep their stored order.
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;
};

struct Manifest {
  PermissionSet default_set;
  std::map<std::string, Permission> permissions;  // byte order of identifiers
  std::map<std::string, PermissionSet> sets;      // further sets (none here)
  std::optional<nlohmann::json> global_scope_schema;
};

// The source of one manifest, as written down: commands in manifest order, default-set members
// in stored order. Static storage; never freed.
struct ManifestSource {
  std::string_view key;
  std::vector<std::string_view> commands;
  std::vector<std::string_view> default_members;
};

// All twelve sources, in key order ("core" first, "opener" last).
const std::vector<ManifestSource>& manifest_sources();

// The plugin name of a manifest key: "core:app" → "app", "opener" → "opener".
std::string plugin_name(std::string_view manifest_key);

// "allow-" / "deny-" + the command with every "_" written "-".
std::string allow_identifier(std::string_view command);
std::string deny_identifier(std::string_view command);

// The manifests by key, generated from the sources by the naming rule, plus the opener's
// "allow-default-urls" scope permission.
std::map<std::string, Manifest> build_manifests();

}  // namespace shell::acl
