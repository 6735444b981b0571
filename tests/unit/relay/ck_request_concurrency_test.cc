// Calls at once: a server that never answers holds up only its own call.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "backend/src/relay/ck_request.h"
#include "tests/support_http/test_http_server.h"
#include "tests/unit/relay/proxy_env_guard.h"

namespace quillbox {
namespace {

using testing::http_answer;
using testing::RecordedRequest;
using testing::TestHttpServer;

TEST(CkRequestConcurrency, SilentServerKeepsOnlyItsOwnCallOpen) {
  testing::ProxyEnvGuard env;
  TestHttpServer silent([](const RecordedRequest&) { return std::optional<std::string>(); });
  TestHttpServer server(
      [](const RecordedRequest& request) { return http_answer(200, "answer " + request.target); });

  std::atomic<bool> silent_call_done = false;
  shell::Result<CkResponse> silent_answer = shell::fail("not run");
  std::thread silent_call([&] {
    silent_answer = ck_request("POST", silent.url("/never"), "{}");
    silent_call_done = true;
  });
  while (silent.requests().empty()) std::this_thread::yield();  // it is waiting for the answer

  std::vector<shell::Result<CkResponse>> answers(10, shell::fail("not run"));
  std::vector<std::thread> calls;
  for (int i = 0; i < 10; ++i) {
    calls.emplace_back([&, i] {
      answers[i] = ck_request("GET", server.url("/" + std::to_string(i)), std::nullopt);
    });
  }
  for (std::thread& call : calls) call.join();
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(answers[i].ok()) << answers[i].error();
    EXPECT_EQ(answers[i]->body, "answer /" + std::to_string(i));
  }
  EXPECT_FALSE(silent_call_done) << "the relay gave up on a silent server by itself";

  silent.stop();  // the connection closes: only now does that call end, unanswered
  silent_call.join();
  EXPECT_FALSE(silent_answer.ok());
}

}  // namespace
}  // namespace quillbox
