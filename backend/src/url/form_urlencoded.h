// The application/x-www-form-urlencoded parser of the URL Standard. Pure; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillbox::url {

struct FormPair {
  std::string name;
  std::string value;
};

// Splits `input` at "&" (empty pieces skipped), each piece at its first "=" (no "=": empty
// value); in name and value "+" becomes a space, then percent-escapes are decoded and the
// bytes read as UTF-8 with U+FFFD for ill-formed sequences. Pairs in input order.
std::vector<FormPair> parse_form_urlencoded(std::string_view input);

}  // namespace quillbox::url
