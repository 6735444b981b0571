// Calls under way through dispatch_command on the real run time: hosts that never answer hold
// no worker, so later calls, sign-ins and their continuations go on; past 64 calls under way
// a new ck_request is refused at once, unless a call has heard nothing for 60 s: that one
// ends and the new one goes ahead.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backend/src/auth_callback_state.h"
#include "backend/src/commands.h"
#include "backend/src/relay/relay_clock.h"
#include "backend/src/sign_in/sign_in.h"
#include "tests/support_http/test_http_server.h"
#include "tests/unit/relay/proxy_env_guard.h"
#include "tests/unit/support/fake_app.h"
#include "tests/unit/support/recording_sink.h"

namespace {

using nlohmann::json;
using quillbox::testing::http_answer;
using quillbox::testing::RecordedRequest;
using quillbox::testing::TestHttpServer;

constexpr auto kPatience = std::chrono::seconds(10);  // a hang guard, never a timing claim

// The fake application on the shared run time, with the sign-in state that start-up registers.
class App : public fake::FakeApp {
 public:
  App() { state_.manage(std::make_shared<quillbox::AuthCallbackState>()); }
};

// Waits until `done` holds or kPatience passes; true when it holds.
template <class Condition>
bool eventually(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void dispatch(App& app, const char* command, json args, std::shared_ptr<fake::RecordingSink> sink) {
  auto call = fake::make_call(command, std::move(args), app.window(), &app, std::move(sink));
  ASSERT_TRUE(quillbox::dispatch_command(call));
}

json get(const std::string& url) { return json{{"method", "GET"}, {"url", url}}; }

TEST(CkRequestUnderWay, SilentHostsHoldNoWorkerAndCall65IsRefused) {
  quillbox::testing::ProxyEnvGuard env;
  App app;
  TestHttpServer silent([](const RecordedRequest&) { return std::optional<std::string>(); });
  TestHttpServer healthy([](const RecordedRequest&) { return http_answer(200, "fine"); });
  auto silent_answers = std::make_shared<fake::RecordingSink>();

  // More silent calls than the run time has workers (its size: max(2, cores)).
  const std::size_t workers = std::max(2u, std::thread::hardware_concurrency());
  const std::size_t first_silent = workers + 4;
  for (std::size_t i = 0; i < first_silent; ++i) {
    dispatch(app, "ck_request", get(silent.url("/never/" + std::to_string(i))), silent_answers);
  }
  ASSERT_TRUE(eventually([&] { return silent.requests().size() == first_silent; }))
      << "only " << silent.requests().size() << " silent calls went out";

  auto healthy_answer = std::make_shared<fake::RecordingSink>();
  dispatch(app, "ck_request", get(healthy.url("/")), healthy_answer);
  ASSERT_TRUE(healthy_answer->wait_for(1, std::chrono::seconds(1)))
      << "a healthy call waited behind silent ones";
  EXPECT_EQ(healthy_answer->answers()[0].payload, R"({"status":200,"body":"fine"})");

  // A sign-in starts (the browser opens on a worker) and its continuation runs.
  auto sign_in_answer = std::make_shared<fake::RecordingSink>();
  dispatch(app, "sign_in", json{{"authUrl", "https://idmsa.example/auth"}}, sign_in_answer);
  ASSERT_TRUE(eventually([&] { return !app.opener_.opened().empty(); }))
      << "the sign-in did not start";
  quillbox::clear_pending_sign_in(app);
  ASSERT_TRUE(sign_in_answer->wait_for(1, kPatience));
  EXPECT_EQ(sign_in_answer->answers()[0].error_text(), quillbox::kNoTokenCame);

  // Up to 64 under way; the 65th fails at once, before anything is sent.
  for (std::size_t i = first_silent; i < 64; ++i) {
    dispatch(app, "ck_request", get(silent.url("/never/" + std::to_string(i))), silent_answers);
  }
  ASSERT_TRUE(eventually([&] { return silent.requests().size() == 64; }));
  auto refused = std::make_shared<fake::RecordingSink>();
  dispatch(app, "ck_request", get(healthy.url("/65")), refused);
  ASSERT_TRUE(refused->wait_for(1, kPatience));
  EXPECT_FALSE(refused->answers()[0].ok);
  EXPECT_EQ(refused->answers()[0].error_text(), "HTTP request failed: too many requests under way");
  EXPECT_EQ(healthy.requests().size(), 1u);
  EXPECT_TRUE(silent_answers->answers().empty()) << "a silent call gave up by itself";

  // Once the silent host hangs up, every call fails and gives its place back.
  silent.stop();
  ASSERT_TRUE(silent_answers->wait_for(64, kPatience));
  for (const fake::Answer& answer : silent_answers->answers()) EXPECT_FALSE(answer.ok);
  auto after = std::make_shared<fake::RecordingSink>();
  dispatch(app, "ck_request", get(healthy.url("/after")), after);
  ASSERT_TRUE(after->wait_for(1, kPatience));
  EXPECT_TRUE(after->answers()[0].ok) << after->answers()[0].error_text();
}

// The relay's clock, moved by the test in whole seconds; the steady clock again once it ends.
class FakeRelayClock {
 public:
  FakeRelayClock() { quillbox::relay::set_relay_clock(&now); }
  ~FakeRelayClock() { quillbox::relay::set_relay_clock(nullptr); }
  void set(int seconds) { seconds_.store(seconds); }

 private:
  static std::chrono::steady_clock::time_point now() {
    return std::chrono::steady_clock::time_point(std::chrono::seconds(seconds_.load()));
  }
  static inline std::atomic<int> seconds_{0};
};

TEST(CkRequestUnderWay, FullBoundEndsTheCallSilentLongestOnceItIsSilent60Seconds) {
  quillbox::testing::ProxyEnvGuard env;
  App app;
  FakeRelayClock clock;
  // "/late" answers the start of a head only when the test says so; every other path is held
  // open without a byte.
  std::promise<void> speak_once;
  std::shared_future<void> spoken = speak_once.get_future().share();
  TestHttpServer silent(
      [spoken](const RecordedRequest& request) -> std::optional<std::string> {
        if (request.target != "/late") return std::nullopt;
        spoken.wait();
        return std::string("HTTP/1.1 200 OK\r\n");
      },
      TestHttpServer::Connections::kHeldAfterAnswer);
  TestHttpServer healthy([](const RecordedRequest&) { return http_answer(200, "fine"); });
  // Dropped before the server, so that a failed assertion cannot leave its handler waiting.
  std::promise<void> speak = std::move(speak_once);

  // The first call to start hears something later than the second, which stays silent longest.
  auto late = std::make_shared<fake::RecordingSink>();
  auto oldest_silent = std::make_shared<fake::RecordingSink>();
  auto others = std::make_shared<fake::RecordingSink>();
  clock.set(0);
  dispatch(app, "ck_request", get(silent.url("/late")), late);
  ASSERT_TRUE(eventually([&] { return silent.requests().size() == 1; }));
  clock.set(1);
  dispatch(app, "ck_request", get(silent.url("/silent")), oldest_silent);
  ASSERT_TRUE(eventually([&] { return silent.requests().size() == 2; }));
  clock.set(2);
  speak.set_value();
  for (int i = 2; i < 64; ++i) {
    dispatch(app, "ck_request", get(silent.url("/never/" + std::to_string(i))), others);
  }
  ASSERT_TRUE(eventually([&] { return silent.requests().size() == 64; }));

  // 59 s of silence: the bound holds, and the new call is refused.
  clock.set(60);
  auto refused = std::make_shared<fake::RecordingSink>();
  dispatch(app, "ck_request", get(healthy.url("/refused")), refused);
  ASSERT_TRUE(refused->wait_for(1, kPatience));
  EXPECT_EQ(refused->answers()[0].error_text(), "HTTP request failed: too many requests under way");
  EXPECT_TRUE(healthy.requests().empty());

  // 60 s: the call silent longest gives way, and the new call goes ahead.
  clock.set(61);
  auto admitted = std::make_shared<fake::RecordingSink>();
  dispatch(app, "ck_request", get(healthy.url("/admitted")), admitted);
  ASSERT_TRUE(admitted->wait_for(1, kPatience));
  EXPECT_EQ(admitted->answers()[0].payload, R"({"status":200,"body":"fine"})");
  ASSERT_TRUE(oldest_silent->wait_for(1, kPatience));
  EXPECT_EQ(oldest_silent->answers()[0].error_text(),
            "HTTP request failed: too many requests under way");
  EXPECT_TRUE(late->answers().empty()) << "the call that heard something later gave way";
  EXPECT_TRUE(others->answers().empty()) << "more than one call gave way";

  silent.stop();
  ASSERT_TRUE(others->wait_for(62, kPatience));
  ASSERT_TRUE(late->wait_for(1, kPatience));
}

}  // namespace
