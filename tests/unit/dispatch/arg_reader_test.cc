/*
 * Table-driven checks of shell::ArgReader. take builds a reader over one call, calls the accessor
 * that Kind chooses for the key k, and turns the result into an Outcome: either the value as text
 * or the error text. Each expected error comes after the frame kFrame, which names the key and the
 * command cmd. Further tests send a raw byte payload, which every keyed accessor refuses. They
 * also check that calling_window returns the call's window only when the web view label matches
 * that window.
 */
#include "shell/args.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/unit/support/fake_app.h"
#include "tests/unit/support/recording_sink.h"

namespace {

using nlohmann::json;

// One entry per keyed accessor that take can call.
enum class Kind { kText, kOptionalText, kI64, kU32, kBoolean, kBytes };

// What the reader took, as text, or the reason after the invalid-argument frame.
struct Outcome {
  bool ok;
  std::string text;
};

// finish accepts any result with a truth test, error() and value(), and formats the value with the
// given show function, so each Kind names only its accessor and how to print the value.
Outcome take(Kind kind, const shell::Invoke& call) {
  shell::ArgReader reader(call);
  auto finish = [](auto result, auto show) -> Outcome {
    if (!result) return {false, result.error()};
    return {true, show(result.value())};
  };
  switch (kind) {
    case Kind::kText:
      return finish(reader.text("k"), [](const std::string& v) { return v; });
    case Kind::kOptionalText:
      return finish(reader.optional_text("k"), [](const std::optional<std::string>& v) {
        // Present values get the prefix some: so that an empty string stays distinct from an
        // absent or null key.
        return v ? "some:" + *v : std::string("none");
      });
    case Kind::kI64:
      return finish(reader.i64("k"), [](std::int64_t v) { return std::to_string(v); });
    case Kind::kU32:
      return finish(reader.u32("k"), [](std::uint32_t v) { return std::to_string(v); });
    case Kind::kBoolean:
      return finish(reader.boolean("k"), [](bool v) { return v ? "true" : "false"; });
    case Kind::kBytes:
      return finish(reader.bytes("k"), [](const std::vector<std::uint8_t>& v) {
        std::string s;
        // Each byte is printed in decimal followed by a comma, so [0,255,7] gives 0,255,7, and an
        // empty array gives an empty string.
        for (auto b : v) s += std::to_string(b) + ",";
        return s;
      });
  }
  // Reached only if kind holds a value outside the enumerators.
  return {false, "unreachable"};
}

// Prefix of every error text the reader gives, for the key k and the command cmd used throughout.
constexpr char kFrame[] = "invalid args `k` for command `cmd`: ";

struct Case {
  Kind kind;
  const char* args;  // the whole argument JSON
  bool ok;
  std::string expected;  // the value taken, or the reason
};

TEST(ArgReader, KindsTable) {
  // -9223372036854775809 is one below the i64 minimum, so the JSON parser keeps it as a floating
  // point number and the reader reports it as one. 4294967295 is the u32 maximum and 4294967296 is
  // one past it. Whole-number floats such as 1.0 and 3.0 are still refused as floating point. A
  // top-level null or string has no key k: optional text reads it as none, and every other kind
  // reports a missing key.
  const Case cases[] = {
      {Kind::kText, R"({"k":"a \"b\" é"})", true, "a \"b\" é"},
      {Kind::kText, R"({"k":""})", true, ""},
      {Kind::kText, R"({"k":null})", false, "invalid type: null, expected a string"},
      {Kind::kText, R"({"k":true})", false, "invalid type: boolean `true`, expected a string"},
      {Kind::kText, R"({"k":[1]})", false, "invalid type: sequence, expected a string"},
      {Kind::kText, R"({"k":{}})", false, "invalid type: map, expected a string"},
      {Kind::kText, R"({"K":"x"})", false, "command cmd missing required key k"},
      {Kind::kOptionalText, R"({})", true, "none"},
      {Kind::kOptionalText, R"({"k":null})", true, "none"},
      {Kind::kOptionalText, R"({"k":""})", true, "some:"},
      {Kind::kOptionalText, R"({"k":1.5})", false,
       "invalid type: floating point `1.5`, expected a string"},
      {Kind::kOptionalText, R"(null)", true, "none"},
      {Kind::kI64, R"({"k":-0})", true, "0"},
      {Kind::kI64, R"({"k":-9223372036854775809})", false,
       "invalid type: floating point `-9223372036854775808.0`, expected i64"},
      {Kind::kI64, R"({"k":1.0})", false, "invalid type: floating point `1.0`, expected i64"},
      {Kind::kI64, R"({"k":"line\nbreak"})", false,
       "invalid type: string \"line\\nbreak\", expected i64"},
      {Kind::kU32, R"({"k":0})", true, "0"},
      {Kind::kU32, R"({"k":4294967295})", true, "4294967295"},
      {Kind::kU32, R"({"k":4294967296})", false,
       "invalid value: integer `4294967296`, expected u32"},
      {Kind::kU32, R"({"k":-1})", false, "invalid value: integer `-1`, expected u32"},
      {Kind::kU32, R"({"k":3.0})", false, "invalid type: floating point `3.0`, expected u32"},
      {Kind::kU32, R"({"k":false})", false, "invalid type: boolean `false`, expected u32"},
      {Kind::kBoolean, R"({"k":false})", true, "false"},
      {Kind::kBoolean, R"({"k":0})", false, "invalid type: integer `0`, expected a boolean"},
      {Kind::kBoolean, R"({"k":"true"})", false,
       "invalid type: string \"true\", expected a boolean"},
      {Kind::kBoolean, R"("k")", false, "command cmd missing required key k"},
      {Kind::kBytes, R"({"k":[]})", true, ""},
      {Kind::kBytes, R"({"k":[0,255,7]})", true, "0,255,7,"},
      {Kind::kBytes, R"({"k":[0,"1"]})", false, "invalid type: string \"1\", expected u8"},
      {Kind::kBytes, R"({"k":[[1]]})", false, "invalid type: sequence, expected u8"},
      {Kind::kBytes, R"({"k":{"0":1}})", false, "invalid type: map, expected a sequence"},
      {Kind::kBytes, R"({"k":null})", false, "invalid type: null, expected a sequence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " " + c.args);
    auto call = fake::make_call("cmd", json::parse(c.args), nullptr, nullptr, nullptr);
    Outcome got = take(c.kind, call);
    EXPECT_EQ(got.ok, c.ok);
    // Successful values are compared bare, failures with the frame in front.
    EXPECT_EQ(got.text, c.ok ? c.expected : kFrame + c.expected);
  }
}

TEST(ArgReader, RawBytesPayloadFailsEveryKeyedKind) {
  // shell::RawBytes makes the call carry a bytes payload instead of JSON.
  auto call = fake::make_call("cmd", shell::RawBytes{1, 2}, nullptr, nullptr, nullptr);
  for (Kind kind :
       {Kind::kText, Kind::kOptionalText, Kind::kI64, Kind::kU32, Kind::kBoolean, Kind::kBytes}) {
    SCOPED_TRACE(static_cast<int>(kind));
    Outcome got = take(kind, call);
    EXPECT_FALSE(got.ok);
    // Whichever accessor is asked, the reason names the key and the command and says the call used
    // a bytes payload.
    EXPECT_EQ(got.text, std::string(kFrame) +
                            "command cmd expected a value for key k but the IPC call used a "
                            "bytes payload");
  }
}

TEST(ArgReader, CallingWindowMustHoldTheCallingWebView) {
  auto window = std::make_shared<fake::FakeWindow>("main");
  {
    // The last argument of make_call is the label of the calling web view; here it matches the
    // window's label.
    auto call = fake::make_call("cmd", json::object(), window, nullptr, nullptr, "main");
    auto got = shell::ArgReader(call).calling_window();
    ASSERT_TRUE(got);
    EXPECT_EQ(got.value(), window);
  }
  {
    auto call = fake::make_call("cmd", json::object(), window, nullptr, nullptr, "inner");
    auto got = shell::ArgReader(call).calling_window();
    // A web view label that differs from the window's own gives a failure naming both labels.
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(),
              "calling window: web view `inner` is not the own web view of window `main`");
  }
  {
    auto call = fake::make_call("cmd", json::object(), nullptr, nullptr, nullptr, "main");
    // With no window at all, calling_window fails as well.
    EXPECT_FALSE(shell::ArgReader(call).calling_window());
  }
}

}  // namespace
