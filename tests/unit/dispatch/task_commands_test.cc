/*
 * Drives the ck_request and sign_in task commands through fake::make_call with a FakeApp and a
 * RecordingSink, swapping the real relay or sign-in step for a lambda that records what it was
 * handed and then calls, keeps or drops the `done` callback. Each test reads sink->answers() to
 * check that the call settles exactly once. It resolves with the response JSON or the token, or
 * rejects with the relay's or sign-in's error text. It also rejects when `done` is destroyed
 * uncalled, or with an argument error before the lambda ever runs. SignInRun keeps `done` alive
 * past start() so a test can settle the task later.
 */
#include "backend/src/commands/task_commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/unit/support/fake_app.h"
#include "tests/unit/support/recording_sink.h"

namespace {

using nlohmann::json;

// What the relay lambda was given, copied out so the checks can run after run_ck_request_task has
// returned.
struct RelayCall {
  std::string method, url;
  std::optional<std::string> body;
};

TEST(CkRequestTask, PassesArgumentsAndAnswersWithTheResponse) {
  // `body` is what the relay must see: a missing key and JSON null both arrive as an empty
  // optional, while "" arrives as an engaged empty string, so the two must stay distinct.
  struct Case {
    const char* label;
    const char* args;
    std::optional<std::string> body;
  };
  for (const Case& c :
       {Case{"body absent", R"({"method":"GET","url":"https://x/a"})", {}},
        Case{"body null", R"({"method":"GET","url":"https://x/a","body":null})", {}},
        Case{"body empty", R"({"method":"GET","url":"https://x/a","body":""})", ""}}) {
    SCOPED_TRACE(c.label);
    fake::FakeApp app;
    auto sink = std::make_shared<fake::RecordingSink>();
    std::optional<RelayCall> seen;
    // The payload is compared with ck_response_json(response) and not with a literal, so the test
    // holds whatever encoding that function chooses for the status and the escaped body.
    const quillbox::CkResponse response{421, "{\"a\":\"\\u00e9\"}"};
    quillbox::run_ck_request_task(
        fake::make_call("ck_request", json::parse(c.args), nullptr, &app, sink),
        [&](const std::string& method, const std::string& url,
            const std::optional<std::string>& body, quillbox::CkDone done) {
          seen = RelayCall{method, url, body};
          // `done` runs inside the relay call, so the answer must already be in the sink when
          // run_ck_request_task returns.
          done(response);
        });
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->method, "GET");
    EXPECT_EQ(seen->url, "https://x/a");
    EXPECT_EQ(seen->body, c.body);
    auto answers = sink->answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].ok);
    EXPECT_EQ(answers[0].payload, quillbox::ck_response_json(response));
  }
}

TEST(CkRequestTask, RelayFailureRejectsWithItsText) {
  fake::FakeApp app;
  auto sink = std::make_shared<fake::RecordingSink>();
  // A failed result handed to `done` must reach the caller as a rejection carrying the same text,
  // unchanged.
  quillbox::run_ck_request_task(
      fake::make_call("ck_request", json::parse(R"({"method":"POST","url":"u"})"), nullptr, &app,
                      sink),
      [](const std::string&, const std::string&, const std::optional<std::string>&,
         quillbox::CkDone done) { done(shell::fail("connect failed: refused")); });
  auto answers = sink->answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].ok);
  EXPECT_EQ(answers[0].error_text(), "connect failed: refused");
}

TEST(CkRequestTask, DoneDroppedUncalledStillSettles) {
  fake::FakeApp app;
  auto sink = std::make_shared<fake::RecordingSink>();
  // Moving `done` out of the lambda keeps the task open, so nothing may be answered until this
  // copy is called or destroyed.
  std::optional<quillbox::CkDone> kept;
  quillbox::run_ck_request_task(
      fake::make_call("ck_request", json::parse(R"({"method":"GET","url":"u"})"), nullptr, &app,
                      sink),
      [&](const std::string&, const std::string&, const std::optional<std::string>&,
          quillbox::CkDone done) { kept = std::move(done); });
  EXPECT_TRUE(sink->answers().empty()) << "no answer before the relay's";
  // Destroying the last copy without calling it must still settle the task with a rejection, so a
  // relay that loses the callback cannot leave the caller waiting forever.
  kept.reset();
  auto answers = sink->answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].ok);
}

TEST(CkRequestTask, ArgumentErrorSkipsTheRelay) {
  fake::FakeApp app;
  auto sink = std::make_shared<fake::RecordingSink>();
  bool relayed = false;
  // `method` is missing, so argument parsing fails and the relay must not be called at all; the
  // error text names both the key and the command.
  quillbox::run_ck_request_task(
      fake::make_call("ck_request", json::parse(R"({"url":"u"})"), nullptr, &app, sink),
      [&](const std::string&, const std::string&, const std::optional<std::string>&,
          quillbox::CkDone done) {
        relayed = true;
        done(quillbox::CkResponse{});
      });
  EXPECT_FALSE(relayed);
  auto answers = sink->answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].error_text(),
            "invalid args `method` for command `ck_request`: command ck_request missing "
            "required key method");
}

// Runs the sign-in task with a stand-in that keeps `done` for the test to call.
struct SignInRun {
  fake::FakeApp app;
  std::shared_ptr<fake::RecordingSink> sink = std::make_shared<fake::RecordingSink>();
  std::optional<quillbox::SignInDone> done;
  // Lets the test check that the very FakeApp handed to make_call reaches the sign-in step.
  shell::App* seen_app = nullptr;
  std::string seen_url;

  // run_sign_in_task must call the lambda before it returns, or seen_url and done would still be
  // empty when the tests check them.
  void start(const char* args) {
    quillbox::run_sign_in_task(fake::make_call("sign_in", json::parse(args), nullptr, &app, sink),
                               [this](shell::App& a, std::string url, quillbox::SignInDone d) {
                                 seen_app = &a;
                                 seen_url = std::move(url);
                                 done = std::move(d);
                               });
  }
};

TEST(SignInTask, ResolvesWithTheTokenAsJsonString) {
  SignInRun run;
  run.start(R"({"authUrl":"https://idmsa.example/auth?x=1"})");
  EXPECT_EQ(run.seen_app, &run.app);
  EXPECT_EQ(run.seen_url, "https://idmsa.example/auth?x=1");
  ASSERT_TRUE(run.done);
  EXPECT_TRUE(run.sink->answers().empty()) << "no answer before the sign-in is done";

  (*run.done)(std::string("tok\"en\\1"));
  (*run.done)(shell::fail("late second answer"));
  auto answers = run.sink->answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].ok);
  EXPECT_EQ(json::parse(answers[0].payload), json("tok\"en\\1"));
}

TEST(SignInTask, RejectsWithTheSignInError) {
  SignInRun run;
  run.start(R"({"authUrl":"u"})");
  ASSERT_TRUE(run.done);
  (*run.done)(shell::fail("サインイン処理はすでに進行中です。"));
  auto answers = run.sink->answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].ok);
  EXPECT_EQ(answers[0].error_text(), "サインイン処理はすでに進行中です。");
}

TEST(SignInTask, DoneDroppedUncalledStillSettles) {
  SignInRun run;
  run.start(R"({"authUrl":"u"})");
  ASSERT_TRUE(run.done);
  // Dropping `done` uncalled settles the sign-in as a rejection, just as it does for ck_request.
  run.done.reset();
  auto answers = run.sink->answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].ok);
}

TEST(SignInTask, ArgumentErrorSkipsTheSignIn) {
  SignInRun run;
  // An integer where a string is expected fails argument parsing, so `done` is never created and
  // the error text quotes the offending value.
  run.start(R"({"authUrl":7})");
  EXPECT_FALSE(run.done);
  auto answers = run.sink->answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].error_text(),
            "invalid args `authUrl` for command `sign_in`: invalid type: integer `7`, expected "
            "a string");
}

}  // namespace
