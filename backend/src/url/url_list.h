// A JSON array of absolute URL texts, read strictly (the payload of a deep-link event).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "backend/src/url/url.h"

namespace quillbox::url {

// The URLs in array order, or none when `json` is anything but a JSON array of strings
// (optional JSON white space around it, nothing else after it) or any string is not an
// absolute URL. A byte-order mark is not white space and is refused.
std::optional<std::vector<Url>> parse_url_array(std::string_view json);

}  // namespace quillbox::url
