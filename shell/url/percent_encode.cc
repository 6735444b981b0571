/*
 * Tests whether a byte belongs to one of the URL percent-encode sets, and appends text with each
 * such byte written as %XX. Every set holds the C0 controls, DEL and all non-ASCII bytes, and each
 * set other than kC0Control adds its own punctuation.
 */
#include "shell/url/percent_encode.h"

#include <string_view>

namespace shell::url {

bool in_encode_set(unsigned char b, EncodeSet set) {
  if (b < 0x20 || b > 0x7E) return true;
  if (set == EncodeSet::kC0Control) return false;
  auto among = [b](std::string_view chars) {
    return chars.find(static_cast<char>(b)) != chars.npos;
  };
  switch (set) {
    case EncodeSet::kFragment:
      return among(" \"<>`");
    case EncodeSet::kQuery:
      return among(" \"#<>");
    case EncodeSet::kSpecialQuery:
      return among(" \"#<>'");
    case EncodeSet::kPath:
      return among(" \"#<>?^`{}");
    case EncodeSet::kUserinfo:
      return among(" \"#<>?^`{}/:;=@[\\]|");
    case EncodeSet::kC0Control:
      break;
  }
  return false;
}

void percent_encode_append(std::string& out, std::string_view text, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (in_encode_set(b, set)) {
      out.push_back('%');
      // The high nibble picks the first digit and the low nibble the second, so 0xE9 becomes
      // "%E9".
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    } else {
      out.push_back(c);
    }
  }
}

}  // namespace shell::url
