#include "backend/src/relay/transfer_loop.h"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include "backend/src/relay/relay_clock.h"

namespace quillbox::relay {
namespace {

// With nothing under way the thread sleeps in the poll until a call arrives; libcurl shortens
// the wait to its own timers while transfers run.
constexpr int kIdleWaitMs = 24 * 60 * 60 * 1000;

std::string setup_failure(const std::string& what) { return "HTTP client set-up failed: " + what; }

std::mutex shared_mu;
TransferLoop* shared_loop = nullptr;  // guarded by shared_mu; lives until the process ends

}  // namespace

TransferLoop::TransferLoop(CURLM* multi) : multi_(multi) {
  // Room for every call the bound admits, so that adding one does not allocate.
  incoming_.reserve(kMaxCallsUnderWay);
  active_.reserve(kMaxCallsUnderWay);
}

shell::Result<TransferLoop*> TransferLoop::shared() {
  std::lock_guard<std::mutex> lock(shared_mu);
  if (shared_loop) return shared_loop;
  // libcurl's TLS library registers its exit handler here, before ours: handlers run in the
  // reverse order, so the relay thread stops first.
  if (shell::Status init = ensure_curl_global_init(); !init) return shell::fail(init.error());
  CURLM* multi = curl_multi_init();
  if (multi == nullptr) return shell::fail(setup_failure("curl_multi_init gave no handle"));
  // A multi handle made without descriptors to spare cannot be woken; the thread would sleep
  // through every call.
  if (curl_multi_wakeup(multi) != CURLM_OK) {
    curl_multi_cleanup(multi);
    return shell::fail(setup_failure("the relay thread cannot be woken"));
  }
  // HTTP/1.1 only: no transfer waits for another's connection to multiplex on.
  curl_multi_setopt(multi, CURLMOPT_PIPELINING, long{CURLPIPE_NOTHING});
  auto* created = new TransferLoop(multi);
  try {
    created->thread_ = std::thread([created] { created->run(); });
  } catch (const std::system_error& e) {
    delete created;
    curl_multi_cleanup(multi);
    return shell::fail(setup_failure(std::string("cannot start the relay thread: ") + e.what()));
  }
  shared_loop = created;
  // Without the handler an exit with calls under way may crash; the calls go on regardless.
  (void)std::atexit(stop_at_exit);
  return created;
}

void TransferLoop::stop_at_exit() {
  TransferLoop* loop = nullptr;
  {
    std::lock_guard<std::mutex> lock(shared_mu);
    loop = shared_loop;
  }
  if (!loop) return;
  loop->stopping_.store(true, std::memory_order_release);
  // An exit from inside a `done` runs on the relay thread, which is then in no TLS code.
  if (std::this_thread::get_id() == loop->thread_.get_id()) return;
  if (curl_multi_wakeup(loop->multi_) == CURLM_OK) loop->thread_.join();
}

void TransferLoop::add(std::unique_ptr<CkCall> call) {
  CkCall* const added = call.get();
  try {
    std::lock_guard<std::mutex> lock(mu_);
    incoming_.push_back(std::move(call));
  } catch (const std::bad_alloc&) {
    return call->fail("HTTP request failed: out of memory");
  }
  if (curl_multi_wakeup(multi_) == CURLM_OK) return;
  // The sleeping thread would not see the call until its idle wait ends: take it back,
  // unless the thread was awake and took it already.
  std::unique_ptr<CkCall> unseen;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = std::find_if(incoming_.begin(), incoming_.end(),
                           [added](const std::unique_ptr<CkCall>& c) { return c.get() == added; });
    if (it != incoming_.end()) {
      unseen = std::move(*it);
      incoming_.erase(it);
    }
  }
  if (unseen) unseen->fail("HTTP request failed: the relay thread could not be woken");
}

void TransferLoop::run() {
  pthread_setname_np(pthread_self(), "qb-relay");
  std::vector<std::unique_ptr<CkCall>> arrived;
  arrived.reserve(kMaxCallsUnderWay);
  while (!stopping_.load(std::memory_order_acquire)) {
    try {
      {
        std::lock_guard<std::mutex> lock(mu_);
        arrived.swap(incoming_);
      }
      for (std::unique_ptr<CkCall>& call : arrived) admit(std::move(call));
      arrived.clear();
      int running = 0;
      curl_multi_perform(multi_, &running);
      listen_to_active();
      finish_ended_transfers();
    } catch (...) {
      // Out of memory in the loop's own book-keeping: the calls concerned answered as they
      // were dropped; the thread goes on for the others.
      arrived.clear();
    }
    if (curl_multi_poll(multi_, nullptr, 0, kIdleWaitMs, nullptr) != CURLM_OK) {
      // Should the poll itself fail, retry at a pace that does not spin a core.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

void TransferLoop::admit(std::unique_ptr<CkCall> call) {
  const TimePoint now = relay_clock()();
  std::optional<UnderWaySlot> slot = take_place(now);
  if (!slot) return call->fail(kTooManyUnderWay);
  call->hold(std::move(*slot), now);
  start(std::move(call));
}

std::optional<UnderWaySlot> TransferLoop::take_place(TimePoint now) {
  if (std::optional<UnderWaySlot> slot = UnderWaySlot::take()) return slot;
  if (!end_longest_silent(now)) return std::nullopt;
  return UnderWaySlot::take();
}

bool TransferLoop::end_longest_silent(TimePoint now) {
  listen_to_active();
  auto longest =
      std::min_element(active_.begin(), active_.end(),
                       [](const std::unique_ptr<CkCall>& a, const std::unique_ptr<CkCall>& b) {
                         return a->last_heard() < b->last_heard();
                       });
  if (longest == active_.end() || now - (*longest)->last_heard() < kLongestSilence) return false;
  std::unique_ptr<CkCall> silent = take_active(longest);
  curl_multi_remove_handle(multi_, silent->easy());
  silent->fail(kTooManyUnderWay);
  return true;
}

void TransferLoop::start(std::unique_ptr<CkCall> call) {
  // Kept before the handle joins the multi handle, so that a failing push leaves nothing
  // behind in it.
  active_.push_back(std::move(call));
  CkCall& added = *active_.back();
  if (CURLMcode rc = curl_multi_add_handle(multi_, added.easy()); rc != CURLM_OK) {
    std::unique_ptr<CkCall> refused = std::move(active_.back());
    active_.pop_back();
    refused->fail(std::string("HTTP request failed: ") + curl_multi_strerror(rc));
  }
}

void TransferLoop::listen_to_active() {
  if (active_.empty()) return;
  const TimePoint now = relay_clock()();
  for (const std::unique_ptr<CkCall>& call : active_) call->listen(now);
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

std::unique_ptr<CkCall> TransferLoop::take_active(
    std::vector<std::unique_ptr<CkCall>>::iterator it) {
  std::unique_ptr<CkCall> call = std::move(*it);
  *it = std::move(active_.back());
  active_.pop_back();
  return call;
}

std::unique_ptr<CkCall> TransferLoop::take_active(CURL* easy) {
  auto it = std::find_if(active_.begin(), active_.end(),
                         [easy](const std::unique_ptr<CkCall>& c) { return c->easy() == easy; });
  return it == active_.end() ? nullptr : take_active(it);
}

void start_ck_call(HttpRequest request, ClientHooks hooks, CkDone done) {
  shell::Result<TransferLoop*> loop = TransferLoop::shared();
  if (!loop) return done(shell::fail(loop.error()));
  shell::Result<HttpClient> client = HttpClient::create(std::move(hooks));
  if (!client) return done(shell::fail(client.error()));
  auto call =
      std::make_unique<CkCall>(std::move(client.value()), std::move(request), std::move(done));
  // Nothing is sent for an address that is not absolute http or https; the call answered.
  if (!call->begin_hop()) return;
  loop.value()->add(std::move(call));
}

}  // namespace quillbox::relay
