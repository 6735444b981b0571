// The cloud request relay: one HTTP request on a client of its own, answered with the final
// status and the whole body as text. Any thread (a worker of the run time), any number at
// once; blocks the calling thread while the request is under way, with no time-out. Shares
// nothing with other calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shell/result.h"

namespace quillbox {

struct CkResponse {
  std::uint16_t status = 0;
  std::string body;  // valid UTF-8
};

// POST for exactly "POST", GET otherwise; `body` (even empty) is sent with
// "content-type: application/json", whatever the method. Every HTTP status is an answer;
// redirects are followed, up to 10 in a row. Fails with one line "HTTP request failed: …"
// (or "HTTP client set-up failed: …") when no complete answer arrives; nothing is sent for
// an address that is not absolute http or https.
shell::Result<CkResponse> ck_request(const std::string& method, const std::string& url,
                                     const std::optional<std::string>& body);

// {"status":N,"body":"…"}: no white space, only '"', '\\' and U+0000..U+001F escaped.
std::string ck_response_json(const CkResponse& response);

}  // namespace quillbox
