// The proxy settings a request takes from the environment. libcurl reads only the lower-case
// http_proxy (upper-case HTTP_PROXY is set by CGI servers from a request header), but this is a
// desktop program, so both spellings count here and the relay hands the result to libcurl.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillbox::relay {

// Looks up one environment variable; none when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment (getenv). Not safe against a concurrent setenv.
EnvLookup process_env();

struct ProxyChoice {
  std::string proxy;     // "" for a direct connection
  std::string no_proxy;  // host list exempt from `proxy`, as NO_PROXY gives it
};

// For a request of `scheme` ("http" or "https", lower case): <scheme>_proxy, then
// <SCHEME>_PROXY, then all_proxy, then ALL_PROXY; the first that is set and not empty wins.
// NO_PROXY likewise from no_proxy, then NO_PROXY.
ProxyChoice proxy_for_scheme(std::string_view scheme, const EnvLookup& env);

}  // namespace quillbox::relay
