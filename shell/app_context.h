// The compiled-in application configuration, built once by the backend's
// build_app_context on the configuration thread and read-only afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/page_table.h"

namespace shell {

namespace acl {
struct Resolved;  // shell/acl/acl.h
}

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height, max_width, max_height, x, y;
};

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
  std::string to_string() const;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

struct Icon {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0, height = 0;
};

// Another drawn size of the application's icon: a square PNG file of `size` pixels.
struct IconFile {
  const unsigned char* png = nullptr;
  std::size_t bytes = 0;
  unsigned size = 0;
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  // Facility settings by facility name ("deep-link").
  std::map<std::string, nlohmann::json> plugins;
  PackageInfo package;
  Icon default_window_icon;
  // The icon's other drawn sizes, offered beside the default one where a size is chosen.
  std::vector<IconFile> icon_sizes;
  const PageTable* assets = nullptr;
  std::shared_ptr<const acl::Resolved> acl;
  bool with_global_bridge = true;
};

}  // namespace shell
