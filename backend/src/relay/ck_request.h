// The cloud request relay: one HTTP request on a client of its own, answered with the final
// status and the whole body as text. Runs on a worker of the run time; blocks it while the
// request is under way.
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
// "content-type: application/json". Fails with the HTTP client's one-line description.
shell::Result<CkResponse> ck_request(const std::string& method, const std::string& url,
                                     const std::optional<std::string>& body);

// {"status":N,"body":"…"}: no white space, only '"', '\\' and U+0000..U+001F escaped.
std::string ck_response_json(const CkResponse& response);

}  // namespace quillbox
