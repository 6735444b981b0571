// The relay thread: one thread, started on first use and kept for the life of the process,
// drives every transfer under way through one libcurl multi handle. A transfer that waits
// holds no thread and delays no other; the run time's workers stay free.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <vector>

#include "backend/src/relay/ck_call.h"
#include "shell/result.h"

namespace quillbox::relay {

class TransferLoop {
 public:
  // The process-wide loop, or the set-up failure when it cannot start. Any thread.
  static shell::Result<TransferLoop*> shared();

  // Takes `call`, whose first hop is set up, and starts its transfer on the relay thread. Any
  // thread; never waits for the network.
  void add(std::unique_ptr<CkCall> call);

 private:
  explicit TransferLoop(CURLM* multi);
  void run();
  // Relay thread only, as is everything that touches multi_ (but curl_multi_wakeup).
  void start(std::unique_ptr<CkCall> call);
  void finish_ended_transfers();
  std::unique_ptr<CkCall> take_active(CURL* easy);

  CURLM* const multi_;
  std::mutex mu_;
  std::vector<std::unique_ptr<CkCall>> incoming_;  // guarded by mu_
  std::vector<std::unique_ptr<CkCall>> active_;    // relay thread only
};

// Sets up `request` on a client made with `hooks` and hands it to the relay thread; `done` as
// ck_request_async describes it.
void start_ck_call(HttpRequest request, ClientHooks hooks, CkDone done);

}  // namespace quillbox::relay
