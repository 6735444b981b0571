// The URL Standard's host parser: domains, IPv4 and IPv6 addresses, and opaque hosts (the
// hosts of non-special schemes, kept as written). Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell::url {

// Parses `input` (the host text of a URL, not empty unless `opaque`) and answers the host
// serialised: "[v6]", a dotted IPv4 address, a lower-cased domain, or the opaque host.
// A failure "url: why" where the standard's host parser fails.
Result<std::string> parse_host(std::string_view input, bool opaque);

}  // namespace shell::url
