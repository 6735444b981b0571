#include "backend/src/relay/transfer_loop.h"

#include <pthread.h>

#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace quillbox::relay {
namespace {

// With nothing under way the thread sleeps in the poll until a call arrives; libcurl shortens
// the wait to its own timers while transfers run.
constexpr int kIdleWaitMs = 24 * 60 * 60 * 1000;

std::string setup_failure(const std::string& what) { return "HTTP client set-up failed: " + what; }

}  // namespace

TransferLoop::TransferLoop(CURLM* multi) : multi_(multi) {
  // Room for every call the bound admits, so that adding one does not allocate.
  incoming_.reserve(kMaxCallsUnderWay);
  active_.reserve(kMaxCallsUnderWay);
}

shell::Result<TransferLoop*> TransferLoop::shared() {
  static const shell::Result<TransferLoop*> loop = []() -> shell::Result<TransferLoop*> {
    if (shell::Status init = ensure_curl_global_init(); !init) return shell::fail(init.error());
    CURLM* multi = curl_multi_init();
    if (multi == nullptr) return shell::fail(setup_failure("curl_multi_init gave no handle"));
    // HTTP/1.1 only: no transfer waits for another's connection to multiplex on.
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, long{CURLPIPE_NOTHING});
    // Lives until the process ends; the thread is never joined.
    auto* created = new TransferLoop(multi);
    try {
      std::thread([created] { created->run(); }).detach();
    } catch (const std::system_error& e) {
      delete created;
      curl_multi_cleanup(multi);
      return shell::fail(setup_failure(std::string("cannot start the relay thread: ") + e.what()));
    }
    return created;
  }();
  return loop;
}

void TransferLoop::add(std::unique_ptr<CkCall> call) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    incoming_.push_back(std::move(call));
  }
  curl_multi_wakeup(multi_);
}

void TransferLoop::run() {
  pthread_setname_np(pthread_self(), "qb-relay");
  std::vector<std::unique_ptr<CkCall>> arrived;
  arrived.reserve(kMaxCallsUnderWay);
  for (;;) {
    try {
      {
        std::lock_guard<std::mutex> lock(mu_);
        arrived.swap(incoming_);
      }
      for (std::unique_ptr<CkCall>& call : arrived) start(std::move(call));
      arrived.clear();
      int running = 0;
      curl_multi_perform(multi_, &running);
      finish_ended_transfers();
    } catch (...) {
      // Out of memory in the loop's own book-keeping: the calls concerned answered as they
      // were dropped; the thread goes on for the others.
    }
    if (curl_multi_poll(multi_, nullptr, 0, kIdleWaitMs, nullptr) != CURLM_OK) {
      // Should the poll itself fail, retry at a pace that does not spin a core.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

void TransferLoop::start(std::unique_ptr<CkCall> call) {
  if (CURLMcode rc = curl_multi_add_handle(multi_, call->easy()); rc != CURLM_OK) {
    return call->fail(std::string("HTTP request failed: ") + curl_multi_strerror(rc));
  }
  active_.push_back(std::move(call));
}

void TransferLoop::finish_ended_transfers() {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    // The message is gone once its handle leaves the multi handle.
    CURL* easy = message->easy_handle;
    const CURLcode code = message->data.result;
    curl_multi_remove_handle(multi_, easy);
    std::unique_ptr<CkCall> call = take_active(easy);
    if (call && call->hop_ended(code)) start(std::move(call));
  }
}

std::unique_ptr<CkCall> TransferLoop::take_active(CURL* easy) {
  for (auto it = active_.begin(); it != active_.end(); ++it) {
    if ((*it)->easy() != easy) continue;
    std::unique_ptr<CkCall> call = std::move(*it);
    *it = std::move(active_.back());
    active_.pop_back();
    return call;
  }
  return nullptr;
}

void start_ck_call(HttpRequest request, ClientHooks hooks, CkDone done) {
  std::optional<UnderWaySlot> slot = UnderWaySlot::take();
  if (!slot) return done(shell::fail(kTooManyUnderWay));
  shell::Result<TransferLoop*> loop = TransferLoop::shared();
  shell::Result<HttpClient> client = HttpClient::create(std::move(hooks));
  if (!loop || !client) {
    slot.reset();
    return done(shell::fail(!loop ? loop.error() : client.error()));
  }

  auto call = std::make_unique<CkCall>(std::move(client.value()), std::move(request),
                                       std::move(*slot), std::move(done));
  // Nothing is sent for an address that is not absolute http or https; the call answered.
  if (!call->begin_hop()) return;
  loop.value()->add(std::move(call));
}

}  // namespace quillbox::relay
