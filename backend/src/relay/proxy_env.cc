/*
 * Reads proxy settings through an injectable lookup: process_env wraps getenv, and
 * proxy_for_scheme tries candidate names in order and keeps the first non-empty value.
 */
#include "backend/src/relay/proxy_env.h"

#include <cctype>
#include <cstdlib>

namespace quillbox::relay {
namespace {

std::optional<std::string> first_set(const EnvLookup& env,
                                     std::initializer_list<std::string> names) {
  for (const std::string& name : names) {
    std::optional<std::string> value = env(name.c_str());
    // An empty value counts as unset, so http_proxy="" falls through to HTTP_PROXY and then to the
    // all_proxy names.
    if (value && !value->empty()) return value;
  }
  return std::nullopt;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

EnvLookup process_env() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

ProxyChoice proxy_for_scheme(std::string_view scheme, const EnvLookup& env) {
  // Only upper() changes case; the lower-case name is built from `scheme` as given.
  const std::string lower(scheme);
  ProxyChoice choice;
  choice.proxy =
      first_set(env, {lower + "_proxy", upper(scheme) + "_PROXY", "all_proxy", "ALL_PROXY"})
          .value_or("");
  choice.no_proxy = first_set(env, {"no_proxy", "NO_PROXY"}).value_or("");
  return choice;
}

}  // namespace quillbox::relay
