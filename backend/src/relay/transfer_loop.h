// The relay thread: one thread, started on first use, drives every transfer under way through
// one libcurl multi handle. A transfer that waits holds no thread and delays no other; the run
// time's workers stay free. The thread is stopped when the process exits, before the exit
// handlers of libcurl's TLS library run, so that none of its tables is freed under it.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "backend/src/relay/ck_call.h"
#include "shell/result.h"

namespace quillbox::relay {

class TransferLoop {
 public:
  // The process-wide loop, or the set-up failure when it cannot start now; the next call tries
  // again. Any thread.
  static shell::Result<TransferLoop*> shared();

  // Takes `call`, whose first hop is set up, for the relay thread, which gives it a place
  // under way (or refuses it with kTooManyUnderWay) and starts its transfer. Any thread; never
  // waits for the network. Answers the call with a failure when it cannot be handed over.
  void add(std::unique_ptr<CkCall> call);

 private:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit TransferLoop(CURLM* multi);
  static void stop_at_exit();
  void run();
  // Relay thread only, as is everything that touches multi_ (but curl_multi_wakeup).
  void admit(std::unique_ptr<CkCall> call);
  // A free place, or the place of the call that end_longest_silent ended; none when neither.
  std::optional<UnderWaySlot> take_place(TimePoint now);
  // Ends the call that has heard nothing for the longest time, if that is kLongestSilence or
  // more at `now`; true when one ended.
  bool end_longest_silent(TimePoint now);
  void start(std::unique_ptr<CkCall> call);
  void listen_to_active();
  void finish_ended_transfers();
  std::unique_ptr<CkCall> take_active(std::vector<std::unique_ptr<CkCall>>::iterator it);
  std::unique_ptr<CkCall> take_active(CURL* easy);

  CURLM* const multi_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::vector<std::unique_ptr<CkCall>> incoming_;  // guarded by mu_
  std::vector<std::unique_ptr<CkCall>> active_;    // relay thread only
};

// Sets up `request` on a client made with `hooks` and hands it to the relay thread; `done` as
// ck_request_async describes it.
void start_ck_call(HttpRequest request, ClientHooks hooks, CkDone done);

}  // namespace quillbox::relay
