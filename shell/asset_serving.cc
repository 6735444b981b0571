/*
 * Maps an address of the shell's own scheme to an embedded page file. asset_path cuts off query
 * and fragment and keeps the part after the origin. serve_asset tries candidate names in the page
 * table and takes the content type from the found name's suffix.
 */
#include "shell/asset_serving.h"

#include "shell/utf8.h"

namespace shell {
namespace {

std::string content_type_of(std::string_view key) {
  if (key.ends_with(".html")) return "text/html";
  if (key.ends_with(".js")) return "text/javascript";
  if (key.ends_with(".css")) return "text/css";
  return "application/octet-stream";
}

}  // namespace

std::string asset_path(std::string_view uri, std::string_view origin) {
  std::string_view address = uri.substr(0, uri.find_first_of("?#"));
  std::string_view path;
  if (address.starts_with(origin)) {
    std::string_view rest = address.substr(origin.size());
    if (rest.empty() || rest.front() == '/') path = rest;
  }
  if (path.ends_with('/')) path.remove_suffix(1);
  return utf8_lossy(percent_decode(path));
}

AssetResponse serve_asset(const PageTable& table, std::string_view uri, std::string_view origin) {
  std::string path = asset_path(uri, origin);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  for (const std::string& name :
       {path, path + ".html", path + "/index.html", std::string("index.html")}) {
    std::string key = "/" + name;
    if (table.find(key) == nullptr) continue;
    std::optional<std::string> bytes = table.expand(key);
    if (!bytes) return {500, "text/plain", "asset could not be expanded: " + path};
    return {200, content_type_of(key), std::move(*bytes)};
  }
  return {500, "text/plain", "asset not found: " + path};
}

}  // namespace shell
