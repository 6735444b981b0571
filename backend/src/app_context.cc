/*
 * Turns the compiled-in configuration and capability JSON into an AppContext.
 * build_app_context_from parses both texts without exceptions. read_app_context then copies the
 * window, bundle, plugin and package settings, checks the version through parse_semver, resolves
 * the capability through shell::acl and adds the generated default icon and icon sizes. JSON type
 * errors thrown while reading are caught and returned as failures.
 */
#include "backend/src/app_context.h"

#include <cctype>

#include "backend/src/embedded_context.h"
#include "shell/acl/acl.h"

namespace quillbox {
namespace {

using nlohmann::json;

// An absent or non-numeric member reads as no value rather than throwing, so a minWidth given as a
// string is ignored.
std::optional<double> optional_number(const json& j, const char* key) {
  if (!j.contains(key) || !j[key].is_number()) return std::nullopt;
  return j[key].get<double>();
}

// Digits only, with no leading zero unless the digit stands alone: "0" and "10" pass, while "07"
// and "" fail.
bool numeric_identifier(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return s.size() == 1 || s[0] != '0';
}

// Dot-separated identifiers of letters, digits and '-', none empty, so "a..b" and "a." fail. With
// the flag, an all-digit part must also pass numeric_identifier: "rc.01" fails as a prerelease but
// passes as build metadata.
bool valid_identifiers(const std::string& s, bool numeric_no_leading_zero) {
  if (s.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = s.find('.', start);
    std::string part = s.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (part.empty()) return false;
    bool all_digits = true;
    for (char c : part) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
      if (!std::isdigit(static_cast<unsigned char>(c))) all_digits = false;
    }
    if (numeric_no_leading_zero && all_digits && !numeric_identifier(part)) return false;
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

// Build metadata is cut off first, so a '-' inside it is not taken for a prerelease: "1.0.0+x-y"
// gives build "x-y", while "1.0.0-rc-1" gives prerelease "rc-1".
shell::Result<shell::SemVer> parse_semver(const std::string& text) {
  auto bad = [&] {
    return shell::fail("invalid version \"" + text + "\": not a semantic version");
  };
  std::string core = text, pre, build;
  if (auto plus = core.find('+'); plus != std::string::npos) {
    build = core.substr(plus + 1);
    core.resize(plus);
    if (!valid_identifiers(build, false)) return bad();
  }
  if (auto dash = core.find('-'); dash != std::string::npos) {
    pre = core.substr(dash + 1);
    core.resize(dash);
    if (!valid_identifiers(pre, true)) return bad();
  }
  shell::SemVer v;
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = core.find('.', start);
    if ((i < 2) == (dot == std::string::npos)) return bad();
    std::string part = core.substr(start, i < 2 ? dot - start : std::string::npos);
    // At most 19 digits stays below 2^64, and numeric_identifier has already refused empty and
    // non-digit text, so stoull cannot throw.
    if (!numeric_identifier(part) || part.size() > 19) return bad();
    *parts[i] = std::stoull(part);
    start = dot + 1;
  }
  v.pre = pre;
  v.build = build;
  return v;
}

namespace {

// The reading proper; a value of the wrong JSON type throws nlohmann's type error. `config`
// is a copy: a missing member reads as null.
shell::Result<shell::AppContext> read_app_context(json config, const json& capability,
                                                  const shell::PageTable& pages) {
  // On the copy, a missing section such as app reads as null, and looping over null yields
  // nothing, so no windows are added.
  if (!config.is_object()) return shell::fail("configuration source is not a JSON object");

  shell::AppContext ctx;
  ctx.product_name = config.value("productName", "");
  ctx.version = config.value("version", "");
  ctx.identifier = config.value("identifier", "");

  // A window entry that is not an object makes value() throw a type error, which
  // build_app_context_from turns into a failure.
  for (const json& w : config["app"]["windows"]) {
    shell::WindowConfig window;
    window.label = w.value("label", "main");
    window.url = w.value("url", "index.html");
    window.title = w.value("title", "");
    window.width = w.value("width", 800.0);
    window.height = w.value("height", 600.0);
    window.min_width = optional_number(w, "minWidth");
    window.min_height = optional_number(w, "minHeight");
    window.max_width = optional_number(w, "maxWidth");
    window.max_height = optional_number(w, "maxHeight");
    window.x = optional_number(w, "x");
    window.y = optional_number(w, "y");
    ctx.windows.push_back(window);
  }
  ctx.frontend_dist = config["build"].value("frontendDist", "");
  for (const json& icon : config["bundle"]["icon"])
    ctx.bundle_icons.push_back(icon.get<std::string>());
  for (auto& [name, value] : config["plugins"].items()) ctx.plugins[name] = value;

  const json& package = config["package"];
  ctx.package.name = package.value("name", ctx.product_name);
  auto version = parse_semver(ctx.version);
  if (!version) return shell::fail(version.error());
  ctx.package.version = version.value();
  ctx.package.authors = package.value("authors", "");
  ctx.package.description = package.value("description", "");
  ctx.package.crate_name = package.value("packageName", "");

  auto acl = shell::acl::resolve(capability);
  if (!acl) return shell::fail(acl.error());
  ctx.acl = acl.value();

  ctx.default_window_icon.width = generated::kDefaultIconWidth;
  ctx.default_window_icon.height = generated::kDefaultIconHeight;
  // Four bytes per pixel, with the product computed in size_t rather than unsigned: a 32 by 32
  // icon copies 4096 bytes.
  ctx.default_window_icon.rgba.assign(
      generated::kDefaultIconRgba,
      generated::kDefaultIconRgba +
          std::size_t{generated::kDefaultIconWidth} * generated::kDefaultIconHeight * 4);
  ctx.icon_sizes.assign(generated::kIconSizes, generated::kIconSizes + generated::kIconSizeCount);
  // Only a pointer is kept, so the page table must outlive the context.
  ctx.assets = &pages;
  ctx.with_global_bridge = config["app"].value("withGlobalBridge", true);
  return ctx;
}

}  // namespace

shell::Result<shell::AppContext> build_app_context(const shell::PageTable& pages) {
  return build_app_context_from(generated::kAppConfigSource, generated::kCapabilitySource, pages);
}

shell::Result<shell::AppContext> build_app_context_from(const char* config_source,
                                                        const char* capability_source,
                                                        const shell::PageTable& pages) {
  // With exceptions off, malformed text yields a discarded value instead of throwing; the
  // configuration's fault is reported before the capability's.
  json config = json::parse(config_source, nullptr, false);
  json capability = json::parse(capability_source, nullptr, false);
  if (config.is_discarded()) return shell::fail("configuration source is not JSON");
  if (capability.is_discarded()) return shell::fail("capability source is not JSON");
  try {
    return read_app_context(config, capability, pages);
  } catch (const json::exception& e) {
    return shell::fail(std::string("configuration source cannot be read: ") + e.what());
  }
}

}  // namespace quillbox
