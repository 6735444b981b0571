#pragma once

#include <string>
#include <string_view>

namespace shell {

// Reads `bytes` as UTF-8 and returns it as valid UTF-8: each maximal ill-formed subpart is
// replaced by one U+FFFD (the Unicode Standard's recommended substitution practice, which the
// WHATWG "UTF-8 decode" also follows).
std::string utf8_lossy(std::string_view bytes);

// Percent-decodes `text` to bytes: "%" followed by two hexadecimal digits becomes that byte;
// any other "%" stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace shell
