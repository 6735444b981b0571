// The URL Standard's percent-encode sets, applied byte by byte to UTF-8 text (every byte of a
// non-ASCII code point is encoded by every set, so this equals encoding code point by code point).
#pragma once

#include <string>
#include <string_view>

namespace shell::url {

enum class EncodeSet { kC0Control, kFragment, kQuery, kSpecialQuery, kPath, kUserinfo };

bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `text` to `out`, writing each byte of `set` as "%XX" (upper-case hex).
void percent_encode_append(std::string& out, std::string_view text, EncodeSet set);

}  // namespace shell::url
