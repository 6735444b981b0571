// The cloud request relay: one HTTP request on a client of its own, answered with the final
// status and the whole body as text. Transfers run on the relay thread, which drives them all
// at once without a time-out; a call under way holds no other thread. Calls share nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shell/result.h"

namespace quillbox {

struct CkResponse {
  std::uint16_t status = 0;
  std::string body;  // valid UTF-8
};

// Called once with the call's outcome.
using CkDone = std::function<void(shell::Result<CkResponse>)>;

// POST for exactly "POST", GET otherwise; `body` (even empty) is sent with
// "content-type: application/json", whatever the method. Every HTTP status is an answer;
// redirects are followed from their head, up to 10 in a row. Fails with one line "HTTP
// request failed: …" (or "HTTP client set-up failed: …") when no complete answer arrives;
// nothing is sent for an address that is not absolute http or https. With 64 calls under way
// the one that has heard nothing for the longest time, if for 60 s or more, fails with "HTTP
// request failed: too many requests under way" and this call goes ahead; else this call fails
// so, sending nothing.
//
// Any thread; returns without waiting. `done` runs on the relay thread, or on the calling
// thread before ck_request_async returns when the address is refused or the set-up fails.
// `done` must not block: every other transfer waits meanwhile.
void ck_request_async(const std::string& method, const std::string& url,
                      const std::optional<std::string>& body, CkDone done);

// The same, waiting for the outcome. Never on the relay thread (inside a `done`).
shell::Result<CkResponse> ck_request(const std::string& method, const std::string& url,
                                     const std::optional<std::string>& body);

// {"status":N,"body":"…"}: no white space, only '"', '\\' and U+0000..U+001F escaped.
std::string ck_response_json(const CkResponse& response);

}  // namespace quillbox
