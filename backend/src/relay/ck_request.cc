#include "backend/src/relay/ck_request.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "backend/src/relay/transfer_loop.h"

namespace quillbox {

void ck_request_async(const std::string& method, const std::string& url,
                      const std::optional<std::string>& body, CkDone done) {
  relay::HttpRequest request;
  request.url = url;
  request.post = method == "POST";  // exactly; "post", "PUT" and "" are GETs
  request.body = body;
  // A client of its own: no connection, cookie, DNS or TLS session outlives this call.
  relay::start_ck_call(std::move(request), relay::ClientHooks{}, std::move(done));
}

shell::Result<CkResponse> ck_request(const std::string& method, const std::string& url,
                                     const std::optional<std::string>& body) {
  struct Outcome {
    std::mutex mu;
    std::condition_variable arrived;
    std::optional<shell::Result<CkResponse>> value;  // guarded by mu
  };
  auto outcome = std::make_shared<Outcome>();
  ck_request_async(method, url, body, [outcome](shell::Result<CkResponse> result) {
    {
      std::lock_guard<std::mutex> lock(outcome->mu);
      outcome->value.emplace(std::move(result));
    }
    outcome->arrived.notify_one();
  });
  std::unique_lock<std::mutex> lock(outcome->mu);
  outcome->arrived.wait(lock, [&] { return outcome->value.has_value(); });
  return std::move(*outcome->value);
}

}  // namespace quillbox
