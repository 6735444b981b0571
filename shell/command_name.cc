#include "shell/command_name.h"

#include <cstdint>
#include <string_view>

namespace shell {
namespace {

// Encodes one code point in 1 to 4 bytes chosen by its range; for example U+00E9 gives 0xC3 0xA9.
// Callers never pass a surrogate or anything above U+10FFFF.
void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

// The code unit of the four hexadecimal digits at `text[at]`, or nullopt.
std::optional<std::uint32_t> hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  std::uint32_t unit = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    char c = text[i];
    unit <<= 4;
    if (c >= '0' && c <= '9')
      unit |= static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      unit |= static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      unit |= static_cast<std::uint32_t>(c - 'A' + 10);
    else
      return std::nullopt;
  }
  return unit;
}

bool is_high(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::optional<CommandName> read_command_name(std::string_view json) {
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') return std::nullopt;
  const std::string_view body = json.substr(1, json.size() - 2);
  CommandName name;
  for (std::size_t i = 0; i < body.size();) {
    const char c = body[i];
    // An unescaped quote inside the body would make the text more than one string, and JSON
    // forbids raw control characters inside a string.
    if (c == '"' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    if (c != '\\') {
      name.text.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= body.size()) return std::nullopt;
    const char kind = body[i + 1];
    i += 2;
    if (kind != 'u') {
      // JSON's one-character escapes, each followed by what it stands for.
      static constexpr std::string_view kEscapes{"\"\"\\\\//b\bf\fn\nr\rt\t", 16};
      std::size_t at = kEscapes.find(kind);
      // The table alternates an escape letter with what it stands for, so only a match at an even
      // index is a letter. For example 'n' is found at 10 and yields the newline at 11, while a
      // raw control byte after the backslash would only match a meaning at an odd index and is
      // refused.
      if (at == std::string_view::npos || at % 2 != 0) return std::nullopt;
      name.text.push_back(kEscapes[at + 1]);
      continue;
    }
    std::optional<std::uint32_t> unit = hex4(body, i);
    if (!unit) return std::nullopt;
    i += 4;
    if (is_high(*unit) && i + 1 < body.size() && body[i] == '\\' && body[i + 1] == 'u') {
      std::optional<std::uint32_t> low = hex4(body, i + 2);
      if (!low) return std::nullopt;
      if (is_low(*low)) {
        append_utf8(name.text, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
        i += 6;
        continue;
      }
    }
    if (is_high(*unit) || is_low(*unit)) {
      name.well_formed = false;
      append_utf8(name.text, 0xFFFD);
      continue;
    }
    append_utf8(name.text, *unit);
  }
  return name;
}

}  // namespace shell
