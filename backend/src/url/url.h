// Absolute URLs as the WHATWG URL Standard's basic parser reads them, with no base URL. Pure
// functions; thread-safe. See url_parser.cc for what is simplified.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace quillbox::url {

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username, password;
  std::optional<std::string> host;    // serialised; "" is an empty host, none is no host
  std::optional<std::uint16_t> port;  // none also when it is the scheme's default port
  std::string path;                   // serialised path ("/a/b", or the opaque path)
  bool opaque_path = false;
  std::optional<std::string> query;     // percent-encoded, without "?" and without the fragment
  std::optional<std::string> fragment;  // percent-encoded, without "#"
};

// http, https, ws, wss, ftp and file.
bool is_special_scheme(std::string_view scheme);

// Parses `input` as an absolute URL; a failure "url: why" where the standard's parser fails.
shell::Result<Url> parse_absolute_url(std::string_view input);

}  // namespace quillbox::url
