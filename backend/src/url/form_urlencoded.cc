/*
 * Parses form-urlencoded text into name/value pairs. The loop cuts pieces at each "&" and splits
 * each piece at its first "=". decode_component turns "+" into a space before percent-decoding, so
 * "%2B" still decodes to a plus.
 */
#include "backend/src/url/form_urlencoded.h"

#include <algorithm>

#include "shell/utf8.h"

namespace quillbox::url {
namespace {

std::string decode_component(std::string_view text) {
  std::string bytes(text);
  std::replace(bytes.begin(), bytes.end(), '+', ' ');
  return shell::utf8_lossy(shell::percent_decode(bytes));
}

}  // namespace

std::vector<FormPair> parse_form_urlencoded(std::string_view input) {
  std::vector<FormPair> pairs;
  while (!input.empty()) {
    auto amp = input.find('&');
    std::string_view piece = input.substr(0, amp);
    // With no "&" left, the rest is consumed and the loop ends. For example, "a=1&&b" gives the
    // pieces "a=1", "" and "b".
    input.remove_prefix(amp == input.npos ? input.size() : amp + 1);
    if (piece.empty()) continue;
    auto eq = piece.find('=');
    std::string_view name = piece.substr(0, eq);
    std::string_view value = eq == piece.npos ? std::string_view() : piece.substr(eq + 1);
    pairs.push_back({decode_component(name), decode_component(value)});
  }
  return pairs;
}

}  // namespace quillbox::url
