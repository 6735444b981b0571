// The URL Standard's "domain to ASCII" with beStrict false: UTS #46 processing (ICU's) with
// CheckHyphens false, CheckBidi and CheckJoiners true, UseSTD3ASCIIRules false, nontransitional
// processing and no DNS length check. Pure; thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell::url {

// `domain` is UTF-8. Answers the ASCII domain (lower-cased, each non-ASCII label as "xn--"
// Punycode), or "url: why" for a domain that UTS #46 refuses (a disallowed code point, a label
// that is not valid Punycode, a bidi or joiner rule broken) or that comes out empty.
Result<std::string> domain_to_ascii(std::string_view domain);

}  // namespace shell::url
