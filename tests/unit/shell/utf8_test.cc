/*
 * Tests utf8_lossy and percent_decode. utf8_lossy keeps well-formed UTF-8 and puts one U+FFFD in
 * place of each maximal ill-formed subpart; percent_decode turns only a percent sign followed by
 * two hex digits into a byte.
 */
#include "shell/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Hex bytes such as "61 F1 80" to a byte string.
std::string bytes(const char* hex) {
  // Each pair of hex digits becomes one byte and spaces only separate pairs, so every run between
  // spaces must hold an even number of digits.
  std::string out;
  for (const char* p = hex; *p;) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    out.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
    p += 2;
  }
  return out;
}

constexpr const char* kR = "\xEF\xBF\xBD";  // U+FFFD

std::string repeat_replacement(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += kR;
  return out;
}

struct Case {
  const char* name;
  const char* input_hex;
  std::string expected;
};

TEST(Utf8Lossy, MaximalSubpartSubstitutionTable) {
  // In the first case, F1 80 80 is a truncated four-byte start and gives one U+FFFD, E1 80 gives
  // another, and C2 a third before "b". The lone 80 and each byte of 80 BF after "c" give one
  // apiece, because a continuation byte with no lead starts no longer subpart.
  const Case cases[] = {
      // The Unicode Standard's own examples of U+FFFD substitution of maximal subparts.
      {"mixed example", "61 F1 80 80 E1 80 C2 62 80 63 80 BF 64",
       std::string("a") + kR + kR + kR + "b" + kR + "c" + kR + kR + "d"},
      {"non-shortest forms", "C0 AF E0 80 BF F0 81 82 41", repeat_replacement(8) + "A"},
      {"surrogates", "ED A0 80 ED BF BF ED AF 41", repeat_replacement(8) + "A"},
      {"other ill-formed", "F4 91 92 93 FF 41 80 BF 42",
       repeat_replacement(5) + "A" + kR + kR + "B"},
      {"truncated sequences", "E1 80 E2 F0 91 92 F1 BF 41", repeat_replacement(4) + "A"},
      // Boundaries of the well-formed ranges.
      {"empty", "", ""},
      {"NUL and DEL kept", "00 7F", std::string("\0\x7F", 2)},
      {"U+0080 and U+07FF", "C2 80 DF BF", bytes("C2 80 DF BF")},
      {"U+0800, U+D7FF, U+E000, U+FFFF", "E0 A0 80 ED 9F BF EE 80 80 EF BF BF",
       bytes("E0 A0 80 ED 9F BF EE 80 80 EF BF BF")},
      {"U+10000 and U+10FFFF", "F0 90 80 80 F4 8F BF BF", bytes("F0 90 80 80 F4 8F BF BF")},
      {"above U+10FFFF", "F4 90 80 80", repeat_replacement(4)},
      {"lead bytes F5..FF", "F5 F8 FC FE FF", repeat_replacement(5)},
      {"lone continuation bytes", "80 BF", repeat_replacement(2)},
      {"truncated at the end", "41 F0 9F 98", std::string("A") + kR},
      {"two-byte lead at the end", "C3", kR},
      {"0xFF between multi-byte characters", "C3 A9 FF E2 82 AC",
       std::string("\xC3\xA9") + kR + "\xE2\x82\xAC"},
      {"ISO-8859-1 text", "63 61 66 E9 21", std::string("caf") + kR + "!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shell::utf8_lossy(bytes(c.input_hex)), c.expected);
  }
}

TEST(PercentDecode, DecodesOnlyWellFormedEscapes) {
  // "%%41" gives "%A" because the first percent is not followed by hex and stays, while the second
  // decodes with 41. Decoded bytes are not checked as UTF-8, so "%FF" gives the raw byte 0xFF.
  const std::pair<const char*, std::string> cases[] = {
      {"a%41b", "aAb"}, {"%2e%2E", ".."}, {"%", "%"},
      {"%4", "%4"},     {"%zz1", "%zz1"}, {"%00", std::string(1, '\0')},
      {"%FF", "\xFF"},  {"100%", "100%"}, {"%%41", "%A"},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(shell::percent_decode(input), expected);
  }
}

}  // namespace
