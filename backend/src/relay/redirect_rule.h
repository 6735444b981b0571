// Which answers the relay follows, and what becomes of the request on the next hop.
#pragma once

#include "backend/src/relay/http_client.h"

namespace quillbox::relay {

// Redirects in a row that are followed; the next one fails the call.
inline constexpr int kMaxRedirects = 10;

// True for 301, 302, 303, 307 and 308 (with a Location).
inline bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The request for the hop to `location`. As browsers do, a POST answered with 301, 302 or 303
// goes on as a GET without body or content type; 307 and 308 repeat the request as it was.
inline HttpRequest next_hop(HttpRequest request, long status, std::string location) {
  if (request.post && (status == 301 || status == 302 || status == 303)) {
    request.post = false;
    request.body.reset();
  }
  request.url = std::move(location);
  return request;
}

}  // namespace quillbox::relay
