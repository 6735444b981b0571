/*
 * Drives quillbox::dispatch_command with fake calls and checks the single answer each handled call
 * sends to a RecordingSink, along with the ops the fake window records. The cases table covers
 * argument parsing for set_badge, set_overlay and build_epoch, which answer on the calling thread.
 * It also covers the two task commands, ck_request and sign_in, which answer from a worker after
 * dispatch returns. Other tests check that unknown names are left untouched for the shell, and
 * that badge commands need the calling web view to belong to the window. They also check that a
 * failing badge still resolves null, and that quit_app requests exit code 0, or exits at once when
 * that request is refused.
 */
#include "backend/src/commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/support/fake_app.h"
#include "tests/unit/support/recording_sink.h"

namespace generated {
// Defined in generated code; declared here so the expected build_epoch answer can be written as
// its decimal text.
extern const std::int64_t kBuildEpoch;
}

namespace {

using nlohmann::json;
using Ops = std::vector<std::string>;

// Upper bound on waiting for an answer, needed mostly for the task commands that answer from a
// worker.
constexpr auto kAnswerLimit = std::chrono::seconds(5);

json parse(const char* text) { return json::parse(text); }

// Builds the framed error text the argument reader gives, naming the key and the command before
// the reason.
std::string invalid(const char* key, const char* command, const std::string& reason) {
  return std::string("invalid args `") + key + "` for command `" + command + "`: " + reason;
}

// Reason given when a keyed argument is read from a raw bytes payload instead of JSON.
std::string bytes_payload(const char* key, const char* command) {
  return invalid(key, command,
                 std::string("command ") + command + " expected a value for key " + key +
                     " but the IPC call used a bytes payload");
}

std::string missing(const char* key, const char* command) {
  return invalid(key, command, std::string("command ") + command + " missing required key " + key);
}

// Builds set_overlay arguments; any member can be given a wrongly typed value to show which key
// gets reported first.
json overlay(json rgba, json width, json height, json clear) {
  return json{{"rgba", std::move(rgba)},
              {"width", std::move(width)},
              {"height", std::move(height)},
              {"clear", std::move(clear)}};
}

// One dispatch with its expected answer and the ops the fake window must have recorded, empty when
// nothing may reach the window.
struct Case {
  std::string label;
  std::string command;
  shell::InvokeBody body;
  bool ok;
  std::string answer;  // ok: the JSON text; else the error text
  Ops badge_ops;
};

// A two-byte raw payload; though it spells {}, it is sent as bytes, so keyed reads refuse it.
const shell::RawBytes kRaw = {'{', '}'};

std::vector<Case> cases() {
  const std::string epoch = std::to_string(generated::kBuildEpoch);
  json big_rgba = json::array();
  // 4096 bytes, 32 × 32 pixels of 4 bytes each, with values cycling 0 to 255 so each stays a valid
  // u8.
  for (int i = 0; i < 4096; ++i) big_rgba.push_back(i % 256);
  // Counts of zero or below remove the badge, down to the i64 minimum. One above the i64 maximum
  // is refused as an invalid value, not a wrong type. Floats are refused even when whole, and 1e2
  // is reported as 100.0. set_overlay reads rgba, width, height and clear in that order and
  // reports the first failure, so width -1 wins over the bad height and clear. build_epoch ignores
  // its arguments, even raw bytes. ck_request reads method before url and body.
  return {
      {"badge 5", "set_badge", parse(R"({"count":5})"), true, "null", {"badge:5"}},
      {"badge 0 removes", "set_badge", parse(R"({"count":0})"), true, "null", {"badge:none"}},
      {"badge -3 removes", "set_badge", parse(R"({"count":-3})"), true, "null", {"badge:none"}},
      {"badge i64 max",
       "set_badge",
       parse(R"({"count":9223372036854775807})"),
       true,
       "null",
       {"badge:9223372036854775807"}},
      {"badge i64 min",
       "set_badge",
       parse(R"({"count":-9223372036854775808})"),
       true,
       "null",
       {"badge:none"}},
      {"badge extra members ignored",
       "set_badge",
       parse(R"({"count":1,"x":[]})"),
       true,
       "null",
       {"badge:1"}},
      {"badge above i64",
       "set_badge",
       parse(R"({"count":9223372036854775808})"),
       false,
       invalid("count", "set_badge", "invalid value: integer `9223372036854775808`, expected i64"),
       {}},
      {"badge 2.5",
       "set_badge",
       parse(R"({"count":2.5})"),
       false,
       invalid("count", "set_badge", "invalid type: floating point `2.5`, expected i64"),
       {}},
      {"badge 2.0",
       "set_badge",
       parse(R"({"count":2.0})"),
       false,
       invalid("count", "set_badge", "invalid type: floating point `2.0`, expected i64"),
       {}},
      {"badge 1e2",
       "set_badge",
       parse(R"({"count":1e2})"),
       false,
       invalid("count", "set_badge", "invalid type: floating point `100.0`, expected i64"),
       {}},
      {"badge string",
       "set_badge",
       parse(R"({"count":"5"})"),
       false,
       invalid("count", "set_badge", "invalid type: string \"5\", expected i64"),
       {}},
      {"badge null",
       "set_badge",
       parse(R"({"count":null})"),
       false,
       invalid("count", "set_badge", "invalid type: null, expected i64"),
       {}},
      {"badge absent", "set_badge", parse("{}"), false, missing("count", "set_badge"), {}},
      {"badge array args", "set_badge", parse("[5]"), false, missing("count", "set_badge"), {}},
      {"badge raw bytes", "set_badge", kRaw, false, bytes_payload("count", "set_badge"), {}},

      {"overlay empty", "set_overlay", overlay(json::array(), 0, 0, true), true, "null", {}},
      {"overlay 4096 bytes", "set_overlay", overlay(big_rgba, 32, 32, false), true, "null", {}},
      {"overlay u32 max",
       "set_overlay",
       overlay(json::array(), 4294967295u, 1, false),
       true,
       "null",
       {}},
      {"overlay width -1 stops there",
       "set_overlay",
       overlay(json::array(), -1, "x", "y"),
       false,
       invalid("width", "set_overlay", "invalid value: integer `-1`, expected u32"),
       {}},
      {"overlay height above u32",
       "set_overlay",
       overlay(json::array(), 1, 4294967296u, true),
       false,
       invalid("height", "set_overlay", "invalid value: integer `4294967296`, expected u32"),
       {}},
      {"overlay element 256",
       "set_overlay",
       overlay({0, 255, 256}, "x", 0, true),
       false,
       invalid("rgba", "set_overlay", "invalid value: integer `256`, expected u8"),
       {}},
      {"overlay element -1",
       "set_overlay",
       overlay({-1}, 0, 0, true),
       false,
       invalid("rgba", "set_overlay", "invalid value: integer `-1`, expected u8"),
       {}},
      {"overlay element 1.0",
       "set_overlay",
       overlay({1.0}, 0, 0, true),
       false,
       invalid("rgba", "set_overlay", "invalid type: floating point `1.0`, expected u8"),
       {}},
      {"overlay rgba not array",
       "set_overlay",
       overlay("abc", 0, 0, true),
       false,
       invalid("rgba", "set_overlay", "invalid type: string \"abc\", expected a sequence"),
       {}},
      {"overlay clear 1",
       "set_overlay",
       overlay(json::array(), 0, 0, 1),
       false,
       invalid("clear", "set_overlay", "invalid type: integer `1`, expected a boolean"),
       {}},
      {"overlay clear absent",
       "set_overlay",
       parse(R"({"rgba":[],"width":0,"height":0})"),
       false,
       missing("clear", "set_overlay"),
       {}},
      {"overlay raw bytes", "set_overlay", kRaw, false, bytes_payload("rgba", "set_overlay"), {}},

      {"epoch", "build_epoch", parse("{}"), true, epoch, {}},
      {"epoch extra args", "build_epoch", parse(R"({"a":1,"count":"x"})"), true, epoch, {}},
      {"epoch raw bytes", "build_epoch", kRaw, true, epoch, {}},

      // The two tasks take their arguments on a worker, after dispatch_command returned.
      {"ck_request no url",
       "ck_request",
       parse(R"({"method":"GET"})"),
       false,
       missing("url", "ck_request"),
       {}},
      {"ck_request array args",
       "ck_request",
       parse("[]"),
       false,
       missing("method", "ck_request"),
       {}},
      {"ck_request null method",
       "ck_request",
       parse(R"({"method":null,"url":"u"})"),
       false,
       invalid("method", "ck_request", "invalid type: null, expected a string"),
       {}},
      {"ck_request body number",
       "ck_request",
       parse(R"({"method":"GET","url":"u","body":5})"),
       false,
       invalid("body", "ck_request", "invalid type: integer `5`, expected a string"),
       {}},
      {"ck_request raw bytes",
       "ck_request",
       kRaw,
       false,
       bytes_payload("method", "ck_request"),
       {}},
      {"sign_in no authUrl",
       "sign_in",
       parse(R"({"authurl":"x"})"),
       false,
       missing("authUrl", "sign_in"),
       {}},
      {"sign_in raw bytes", "sign_in", kRaw, false, bytes_payload("authUrl", "sign_in"), {}},
  };
}

// A fresh app and sink for each case keep window ops and answers from leaking between cases.
TEST(DispatchCommand, AnswersTable) {
  for (Case& c : cases()) {
    SCOPED_TRACE(c.label);
    fake::FakeApp app;
    auto sink = std::make_shared<fake::RecordingSink>();
    auto call = fake::make_call(c.command, std::move(c.body), app.window(), &app, sink);

    // dispatch_command returns true for every command it handles, including calls whose arguments
    // are bad.
    ASSERT_TRUE(quillbox::dispatch_command(call));
    ASSERT_TRUE(sink->wait_for(1, kAnswerLimit));
    auto answers = sink->answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].ok, c.ok);
    // A success is compared as its JSON payload text, a failure as its error text.
    EXPECT_EQ(c.ok ? answers[0].payload : answers[0].error_text(), c.answer);
    EXPECT_EQ(app.window()->ops(), c.badge_ops);
    // The answering thread must differ from this one exactly for ck_request and sign_in.
    bool is_task = c.command == "ck_request" || c.command == "sign_in";
    EXPECT_EQ(answers[0].thread != std::this_thread::get_id(), is_task)
        << "tasks answer on a worker, inline commands on the calling thread";
  }
}

TEST(DispatchCommand, UnknownNamesAreLeftToTheShell) {
  // Command names must match exactly, so different case, suffixes, whitespace, the empty name and
  // other shell commands are all passed over.
  for (const char* name : {"Ck_request", "ck_request2", " ck_request", "ck_request\n", "",
                           "SET_BADGE", "quit", "plugin:opener|open_url"}) {
    SCOPED_TRACE(name);
    fake::FakeApp app;
    auto sink = std::make_shared<fake::RecordingSink>();
    auto call = fake::make_call(name, parse(R"({"count":5,"method":"GET","url":"u"})"),
                                app.window(), &app, sink);

    EXPECT_FALSE(quillbox::dispatch_command(call));
    // An unhandled call keeps its reply unanswered, so the shell can still answer it.
    EXPECT_FALSE(call.reply.answered()) << "the call stays with the shell";
    EXPECT_FALSE(sink->wait_for(1, std::chrono::milliseconds(50)));
    // The command text is still in the call, so dispatch did not move it out.
    EXPECT_EQ(call.command, name);
    EXPECT_TRUE(app.window()->ops().empty());
    EXPECT_TRUE(app.exit_requests().empty());
  }
}

TEST(DispatchCommand, TaskCommandsTakeTheWholeCall) {
  fake::FakeApp app;
  auto sink = std::make_shared<fake::RecordingSink>();
  auto call = fake::make_call("ck_request", parse("{}"), app.window(), &app, sink);
  ASSERT_TRUE(quillbox::dispatch_command(call));
  // Right after dispatch returns, the reply already counts as answered because the task took it,
  // although the task's missing-key error arrives later from a worker.
  EXPECT_TRUE(call.reply.answered()) << "the reply moved into the task";
  ASSERT_TRUE(sink->wait_for(1, kAnswerLimit));
}

TEST(DispatchCommand, BadgeOfForeignOrMissingWindowIsRefused) {
  struct WindowCase {
    const char* label;
    std::string webview_label;
    bool with_window;
  };
  for (const WindowCase& c :
       {WindowCase{"foreign web view", "other", true}, WindowCase{"window gone", "main", false}}) {
    SCOPED_TRACE(c.label);
    for (const char* command : {"set_badge", "set_overlay"}) {
      SCOPED_TRACE(command);
      fake::FakeApp app;
      auto sink = std::make_shared<fake::RecordingSink>();
      // One argument object serves both commands, so only the window check can make them fail: the
      // label other does not match the window, and the second case passes no window.
      auto call = fake::make_call(
          command, parse(R"({"count":5,"rgba":[],"width":0,"height":0,"clear":true})"),
          c.with_window ? app.window() : nullptr, &app, sink, c.webview_label);
      ASSERT_TRUE(quillbox::dispatch_command(call));
      auto answers = sink->answers();
      ASSERT_EQ(answers.size(), 1u);
      EXPECT_FALSE(answers[0].ok);
      // rfind at position 0 tests that the error text starts with the prefix.
      EXPECT_EQ(answers[0].error_text().rfind("calling window: ", 0), 0u)
          << answers[0].error_text();
      // The refusal comes before any window op.
      EXPECT_TRUE(app.window()->ops().empty());
    }
  }
}

TEST(DispatchCommand, BadgeFailureStillResolvesNull) {
  fake::FakeApp app;
  // Makes the fake window's badge op fail.
  app.window()->fail("badge");
  auto sink = std::make_shared<fake::RecordingSink>();
  auto call = fake::make_call("set_badge", parse(R"({"count":7})"), app.window(), &app, sink);
  ASSERT_TRUE(quillbox::dispatch_command(call));
  auto answers = sink->answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].ok);
  EXPECT_EQ(answers[0].payload, "null");
  // The op was tried and recorded, yet the answer is still a successful null.
  EXPECT_EQ(app.window()->ops(), Ops{"badge:7"});
}

TEST(DispatchCommand, QuitAppPostsExitZeroAndResolvesNull) {
  fake::FakeApp app;
  auto sink = std::make_shared<fake::RecordingSink>();
  // quit_app reads no arguments, so a raw bytes payload is accepted.
  auto call = fake::make_call("quit_app", kRaw, app.window(), &app, sink);
  ASSERT_TRUE(quillbox::dispatch_command(call));
  // Exit is requested once, with code 0.
  EXPECT_EQ(app.exit_requests(), std::vector<int>{0});
  auto answers = sink->answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].ok);
  EXPECT_EQ(answers[0].payload, "null");
}

TEST(DispatchCommand, QuitAppExitsAtOnceWhenTheLoopIsGone) {
  fake::FakeApp app;
  // The fake refuses the exit request, as it would if the event loop were gone.
  app.exit_refused_ = true;
  auto sink = std::make_shared<fake::RecordingSink>();
  auto call = fake::make_call("quit_app", parse("{}"), app.window(), &app, sink);
  // The fake turns an immediate exit into FakeApp::ExitNow, so a return from dispatch_command
  // means no exit happened.
  try {
    (void)quillbox::dispatch_command(call);
    ADD_FAILURE() << "quit_app returned although the exit request failed";
  } catch (const fake::FakeApp::ExitNow& exit) {
    EXPECT_EQ(exit.code, 0);
  }
  // The refused request was still made once before the immediate exit.
  EXPECT_EQ(app.exit_requests(), std::vector<int>{0});
}

}  // namespace
