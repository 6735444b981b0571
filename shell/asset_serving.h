// The serving rule for the shell's own URI scheme: which embedded page file answers an
// address. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

#include "shell/page_table.h"

namespace shell {

// The origin of the shell's own content.
inline constexpr std::string_view kOwnOrigin = "app://localhost";

struct AssetResponse {
  int status;
  std::string content_type;
  std::string body;
};

// The decoded path of `uri` that the rule looks up (before the candidate names).
std::string asset_path(std::string_view uri, std::string_view origin = kOwnOrigin);

// Answers `uri` from `table`: the first of the path, path + ".html", path + "/index.html" and
// "index.html" that the table holds; else 500 "asset not found: " + path.
AssetResponse serve_asset(const PageTable& table, std::string_view uri,
                          std::string_view origin = kOwnOrigin);

}  // namespace shell
