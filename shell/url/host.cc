// Domains go through UTS #46 as the URL Standard asks (domain_to_ascii.h); IPv4 and IPv6 literals
// and opaque hosts as the standard parses them.
#include "shell/url/host.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "shell/url/domain_to_ascii.h"
#include "shell/url/percent_encode.h"
#include "shell/utf8.h"

namespace shell::url {
namespace {

// The explicit length 17 keeps the leading NUL, which a plain conversion from the literal would
// stop at.
constexpr std::string_view kForbiddenHost{"\0\t\n\r #/:<>?@[\\]^|", 17};

bool is_forbidden_host_byte(unsigned char b) {
  return kForbiddenHost.find(static_cast<char>(b)) != kForbiddenHost.npos;
}

// Domains also forbid C0 controls, '%' and DEL, checked after decoding and IDNA.
bool is_forbidden_domain_byte(unsigned char b) {
  return is_forbidden_host_byte(b) || b < 0x20 || b == '%' || b == 0x7F;
}

// Gives the value of c in radix, or -1: '9' in radix 8 and 'a' in radix 10 both give -1.
int digit_value(char c, int radix) {
  int v = -1;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  return v < radix ? v : -1;
}

// The IPv4 number parser; values saturate far above 2^32 so that long inputs cannot overflow.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  // "0x1A" reads as hex 26 and "017" as octal 15. A lone "0" stays decimal, and "0x" alone leaves
  // nothing to read and gives 0.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : part) {
    int d = digit_value(c, radix);
    if (d < 0) return std::nullopt;
    value = value * radix + d;
    if (value > (std::uint64_t{1} << 40)) value = std::uint64_t{1} << 40;
  }
  return value;
}

// Always yields at least one part: "a.b." gives "a", "b" and an empty part.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == text.npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

bool ends_in_number(std::string_view domain) {
  auto parts = split_dots(domain);
  // A trailing dot is dropped unless it is the whole name. "example.1" ends in a number;
  // "example.com" does not.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == last.npos) return true;
  return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail("url: IPv4 address with more than four parts");
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return fail("url: IPv4 address with a part that is not a number");
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return fail("url: IPv4 address part out of range");
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return fail("url: IPv4 address out of range");
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift) out += '.';
  }
  return out;
}

Result<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view in) {
  auto bad = [] { return fail("url: invalid IPv6 address"); };
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  std::optional<int> compress;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int {
    return i < in.size() ? static_cast<unsigned char>(in[i]) : -1;
  };
  // A leading "::" needs both colons; compress records the piece index where the gap goes.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return bad();
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return bad();
    if (at(p) == ':') {
      // A second "::" is refused.
      if (compress) return bad();
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0, length = 0;
    while (length < 4 && at(p) != -1 && digit_value(static_cast<char>(at(p)), 16) >= 0) {
      value = value * 16 + digit_value(static_cast<char>(at(p)), 16);
      ++p;
      ++length;
    }
    // A '.' turns this into an embedded IPv4 tail. The hex digits just read are re-read as
    // decimal, and the tail must start at piece 6 or earlier.
    if (at(p) == '.') {
      if (length == 0) return bad();
      p -= length;
      if (piece > 6) return bad();
      int numbers_seen = 0;
      while (at(p) != -1) {
        std::optional<unsigned> v4;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4)
            ++p;
          else
            return bad();
        }
        if (at(p) < '0' || at(p) > '9') return bad();
        while (at(p) >= '0' && at(p) <= '9') {
          unsigned n = at(p) - '0';
          // A leading zero followed by more digits, as in "01", is refused.
          if (!v4)
            v4 = n;
          else if (*v4 == 0)
            return bad();
          else
            v4 = *v4 * 10 + n;
          if (*v4 > 255) return bad();
          ++p;
        }
        // Two decimal numbers fill each 16-bit piece, high byte first.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return bad();
      break;
    } else if (at(p) == ':') {
      ++p;
      // A trailing single ':' is refused.
      if (at(p) == -1) return bad();
    } else if (at(p) != -1) {
      return bad();
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  // Pieces after the gap move to the end. "1::2" reads as 1, 2 with compress 1, and the swap gives
  // 1:0:0:0:0:0:0:2.
  if (compress) {
    int swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return bad();
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& a) {
  // The first longest run of two or more zero pieces is written as "::".
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && a[j] == 0) ++j;
    if (j - i > best_len) best = i, best_len = j - i;
    i = j == i ? i + 1 : j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && a[i] == 0) continue;
    ignore0 = false;
    if (i == best) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string piece;
    // Pieces print as lowercase hex without leading zeros; a zero piece prints "0".
    for (unsigned v = a[i]; v || piece.empty(); v >>= 4) piece.insert(piece.begin(), kHex[v & 0xF]);
    out += piece;
    if (i != 7) out += ':';
  }
  return out + "]";
}

}  // namespace

Result<std::string> parse_host(std::string_view input, bool opaque) {
  if (!input.empty() && input.front() == '[') {
    // A lone "[" or a missing "]" fails.
    if (input.size() < 2 || input.back() != ']') return fail("url: unclosed IPv6 address");
    auto v6 = parse_ipv6(input.substr(1, input.size() - 2));
    if (!v6) return fail(v6.error());
    return serialize_ipv6(v6.value());
  }
  // Opaque hosts skip IDNA: forbidden bytes are refused and C0 controls are percent-encoded.
  if (opaque) {
    for (char c : input)
      if (is_forbidden_host_byte(static_cast<unsigned char>(c)))
        return fail("url: forbidden code point in host");
    std::string out;
    percent_encode_append(out, input, EncodeSet::kC0Control);
    return out;
  }
  // Percent-decoding happens before IDNA, so "%41" reaches it as "A".
  auto ascii = domain_to_ascii(utf8_lossy(percent_decode(input)));
  if (!ascii) return ascii;
  for (char c : ascii.value())
    if (is_forbidden_domain_byte(static_cast<unsigned char>(c)))
      return fail("url: forbidden code point in host");
  // A name ending in a number must be a valid IPv4 address. For example, "example.1" fails because
  // "example" is not a number.
  if (ends_in_number(ascii.value())) return parse_ipv4(ascii.value());
  return ascii;
}

}  // namespace shell::url
