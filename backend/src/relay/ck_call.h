// One ck_request under way: its client, the request of the current hop, the redirects
// followed so far, its place under way, when it last heard from the server and where the
// outcome goes. Set up on the calling thread, then driven by the relay thread; used by one
// thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "backend/src/relay/ck_request.h"
#include "backend/src/relay/http_client.h"
#include "backend/src/relay/under_way.h"

namespace quillbox::relay {

class CkCall {
 public:
  // `done` is called exactly once; a call destroyed before its outcome fails as abandoned.
  CkCall(HttpClient client, HttpRequest request, CkDone done);
  ~CkCall();
  CkCall(const CkCall&) = delete;
  CkCall& operator=(const CkCall&) = delete;

  // Takes its place under way at `now`, the start of its silence; held until it answers.
  void hold(UnderWaySlot slot, std::chrono::steady_clock::time_point now);
  // Ends the silence at `now` when bytes arrived since the last look.
  void listen(std::chrono::steady_clock::time_point now);
  // When it last heard from a server, or took its place if it has heard nothing since.
  std::chrono::steady_clock::time_point last_heard() const { return last_heard_; }

  // Sets up the transfer of the current hop; false when that failed and the call answered.
  bool begin_hop();
  // The easy handle whose transfer is the current hop.
  CURL* easy() const { return client_.easy(); }
  // The current hop's transfer ended with `code`. True when the next hop is set up and is to
  // be started; false when the call has answered.
  bool hop_ended(CURLcode code);
  // Answers with `error_text`, unless the call has answered already.
  void fail(std::string error_text);

 private:
  bool follow_or_answer(CURLcode code);
  // Gives back the place under way first, so that the page's next call is not refused.
  void answer(shell::Result<CkResponse> outcome);

  HttpClient client_;
  HttpRequest request_;
  int redirects_ = 0;
  std::optional<UnderWaySlot> slot_;
  std::chrono::steady_clock::time_point last_heard_;
  std::uint64_t bytes_heard_ = 0;  // of the client, at the last look
  CkDone done_;                    // empty once answered
};

}  // namespace quillbox::relay
