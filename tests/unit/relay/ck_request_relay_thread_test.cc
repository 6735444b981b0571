// The relay thread drives every transfer through one multi handle: nothing of one call may
// reach another through it, and a fault inside a transfer ends only that call.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "backend/src/relay/transfer_loop.h"
#include "tests/support_http/test_http_server.h"
#include "tests/unit/relay/proxy_env_guard.h"

namespace quillbox {
namespace {

using testing::http_answer;
using testing::RecordedRequest;
using testing::TestHttpServer;

constexpr auto kPatience = std::chrono::seconds(10);  // a hang guard, never a timing claim

// Keeps the outcome of one call for the test thread.
class Outcome {
 public:
  CkDone done() {
    return [this](shell::Result<CkResponse> result) {
      std::lock_guard<std::mutex> lock(mu_);
      value_.emplace(std::move(result));
      under_way_at_answer_ = relay::UnderWaySlot::count();
      arrived_.notify_all();
    };
  }
  // The outcome, or none when it did not come in time.
  std::optional<shell::Result<CkResponse>> wait() {
    std::unique_lock<std::mutex> lock(mu_);
    arrived_.wait_for(lock, kPatience, [this] { return value_.has_value(); });
    return value_;
  }
  int under_way_at_answer() {
    std::lock_guard<std::mutex> lock(mu_);
    return under_way_at_answer_;
  }

 private:
  std::mutex mu_;
  std::condition_variable arrived_;
  std::optional<shell::Result<CkResponse>> value_;
  int under_way_at_answer_ = -1;
};

relay::HttpRequest get(const std::string& url) {
  relay::HttpRequest request;
  request.url = url;
  return request;
}

TEST(CkRequestRelayThread, NoConnectionPassesFromOneCallToTheNext) {
  testing::ProxyEnvGuard env;
  // Answers that allow reuse, on connections the server keeps open.
  TestHttpServer server(
      [](const RecordedRequest&) {
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
      },
      TestHttpServer::Connections::kKeptAlive);
  for (int i = 0; i < 3; ++i) {
    shell::Result<CkResponse> answer = ck_request("GET", server.url("/"), std::nullopt);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer->body, "ok");
  }
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(server.connection_count(), 3u) << "a call went out on an earlier call's connection";
}

void out_of_memory(std::string&, std::string_view) { throw std::bad_alloc(); }

TEST(CkRequestRelayThread, AllocationFailureWhileReadingEndsThatCallWithAnError) {
  testing::ProxyEnvGuard env;
  TestHttpServer server([](const RecordedRequest&) { return http_answer(200, "a body"); });

  relay::ClientHooks failing;
  failing.append_body = out_of_memory;
  Outcome outcome;
  relay::start_ck_call(get(server.url("/")), failing, outcome.done());
  std::optional<shell::Result<CkResponse>> failed = outcome.wait();
  ASSERT_TRUE(failed) << "no answer";
  ASSERT_FALSE(failed->ok());
  EXPECT_EQ(failed->error(), "HTTP request failed: out of memory while reading the response body");
  EXPECT_EQ(outcome.under_way_at_answer(), 0) << "the call kept its place under way";

  // The relay thread lives on and serves the next call.
  shell::Result<CkResponse> next = ck_request("GET", server.url("/"), std::nullopt);
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ(next->body, "a body");
}

}  // namespace
}  // namespace quillbox
