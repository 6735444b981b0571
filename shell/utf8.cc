/*
 * Makes bytes valid UTF-8 and percent-decodes text. utf8_lossy checks each multibyte sequence
 * against its lead byte, then copies the sequence whole or writes one U+FFFD for the part that
 * matched.
 */
#include "shell/utf8.h"

namespace shell {

std::string utf8_lossy(std::string_view in) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  const std::size_t n = in.size();
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    int need;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    // Bytes 0x80–0xC1 and 0xF5–0xFF cannot start a sequence, so each one falls to the else branch
    // as a single replacement.
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      // The narrowed second-byte range rejects overlong forms, surrogates (ED above 9F) and code
      // points past U+10FFFF (F4 above 8F).
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool complete = true;
    for (int k = 0; k < need; ++k, ++j) {
      unsigned char c = j < n ? static_cast<unsigned char>(in[j]) : 0;
      unsigned char min = k == 0 ? lo : 0x80, max = k == 0 ? hi : 0xBF;
      if (j >= n || c < min || c > max) {
        complete = false;
        break;
      }
    }
    if (complete) {
      out.append(in.substr(i, j - i));
    } else {
      out += kReplacement;  // the maximal subpart i..j-1 is replaced as one
    }
    // After a failure, j stops on the byte that broke the sequence, so that byte is read again as
    // a lead: E2 82 41 gives U+FFFD then "A".
    i = j;
  }
  return out;
}

namespace {
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both hex digits must be present, so a trailing "%4" stays literal.
    if (text[i] == '%' && i + 2 < text.size()) {
      int h = hex_value(text[i + 1]), l = hex_value(text[i + 2]);
      if (h >= 0 && l >= 0) {
        out.push_back(static_cast<char>(h * 16 + l));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace shell
