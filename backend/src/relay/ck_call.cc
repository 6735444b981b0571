#include "backend/src/relay/ck_call.h"

#include <new>
#include <utility>

#include "backend/src/relay/redirect_rule.h"
#include "shell/utf8.h"

namespace quillbox::relay {

CkCall::CkCall(HttpClient client, HttpRequest request, CkDone done)
    : client_(std::move(client)), request_(std::move(request)), done_(std::move(done)) {}

CkCall::~CkCall() {
  try {
    fail("HTTP request failed: the request was abandoned");
  } catch (...) {
    // Without memory for the text, the receiver's own drop answers.
  }
}

void CkCall::hold(UnderWaySlot slot, std::chrono::steady_clock::time_point now) {
  slot_.emplace(std::move(slot));
  last_heard_ = now;
  bytes_heard_ = client_.bytes_heard();
}

void CkCall::listen(std::chrono::steady_clock::time_point now) {
  const std::uint64_t heard = client_.bytes_heard();
  if (heard == bytes_heard_) return;
  bytes_heard_ = heard;
  last_heard_ = now;
}

bool CkCall::begin_hop() {
  shell::Status begun = client_.begin(request_);
  if (begun) return true;
  answer(shell::fail(begun.error()));
  return false;
}

bool CkCall::hop_ended(CURLcode code) {
  // Runs on the relay thread, which must outlive any one call's lack of memory.
  try {
    return follow_or_answer(code);
  } catch (const std::bad_alloc&) {
    fail("HTTP request failed: out of memory");
  } catch (...) {
    fail("HTTP request failed: the answer could not be read");
  }
  return false;
}

bool CkCall::follow_or_answer(CURLcode code) {
  shell::Result<HttpAnswer> hop = client_.end(code);
  if (!hop) {
    answer(shell::fail(hop.error()));
    return false;
  }
  if (is_followed_redirect(hop->status) && hop->location) {
    if (redirects_ == kMaxRedirects) {
      answer(shell::fail("HTTP request failed: more than " + std::to_string(kMaxRedirects) +
                         " redirects in a row"));
      return false;
    }
    ++redirects_;
    request_ = next_hop(std::move(request_), hop->status, std::move(*hop->location));
    return begin_hop();
  }
  // The bytes as UTF-8 whatever charset the answer names.
  answer(CkResponse{static_cast<std::uint16_t>(hop->status), shell::utf8_lossy(hop->body)});
  return false;
}

void CkCall::fail(std::string error_text) {
  if (done_) answer(shell::fail(std::move(error_text)));
}

void CkCall::answer(shell::Result<CkResponse> outcome) {
  CkDone done = std::move(done_);
  done_ = nullptr;
  slot_.reset();
  if (!done) return;
  try {
    done(std::move(outcome));
  } catch (...) {
    // What the receiver held (a page's reply) answers for itself as it unwinds.
  }
}

}  // namespace quillbox::relay
