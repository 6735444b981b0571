#include "backend/src/commands/task_commands.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "backend/src/commands/command_args.h"

namespace quillbox {
namespace {

// A reply that a copyable callback may answer from any thread; the first answer wins and a
// later one is dropped, so a done called twice cannot answer twice. Dropped unanswered, the
// Reply inside rejects the call.
class SharedReply {
 public:
  explicit SharedReply(shell::Reply reply) : reply_(std::move(reply)) {}
  std::optional<shell::Reply> take() {
    std::lock_guard<std::mutex> lock(mu_);
    std::optional<shell::Reply> out = std::move(reply_);
    reply_.reset();
    return out;
  }

 private:
  std::mutex mu_;
  std::optional<shell::Reply> reply_;
};

}  // namespace

void run_ck_request_task(shell::Invoke call) {
  run_ck_request_task(std::move(call), ck_request_async);
}

void run_ck_request_task(shell::Invoke call, const CkRequestFn& relay) {
  auto args = take_ck_request_args(call);
  if (!args) return call.reply.reject(args.error());
  // CkDone must be copyable; the reply rides in a shared box and rejects if dropped unanswered.
  auto reply = std::make_shared<shell::Reply>(std::move(call.reply));
  relay(args->method, args->url, args->body, [reply](shell::Result<CkResponse> response) {
    if (!response) return reply->reject(response.error());
    reply->resolve_json(ck_response_json(response.value()));
  });
}

void run_sign_in_task(shell::Invoke call) {
  run_sign_in_task(std::move(call), [](shell::App& app, std::string url, SignInDone done) {
    sign_in(app, std::move(url), std::move(done));
  });
}

void run_sign_in_task(shell::Invoke call, const SignInFn& start_sign_in) {
  auto args = take_sign_in_args(call);
  if (!args) return call.reply.reject(args.error());
  auto reply = std::make_shared<SharedReply>(std::move(call.reply));
  start_sign_in(*args->app, std::move(args->auth_url), [reply](shell::Result<std::string> outcome) {
    std::optional<shell::Reply> once = reply->take();
    if (!once) return;
    if (outcome) {
      once->resolve_json(shell::json_string_text(outcome.value()));
    } else {
      once->reject(outcome.error());
    }
  });
}

}  // namespace quillbox
