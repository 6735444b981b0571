/*
 * Tests handle_open_url_event, which reads an open-URL payload as a JSON array of strings. When a
 * link of the app's scheme to host "callback" carries ckWebAuthToken, it sends the decoded token
 * to the pending sign-in, clears that sign-in and shows the window. Each table case gets a fresh
 * SignInApp with one sender stored, and the receiver is read with a deadline of now, so kTimeout
 * means nothing was sent.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "backend/src/callback_link.h"
#include "tests/unit/sign_in/sign_in_support.h"

namespace quillbox::testing {
namespace {

// The window operations, in order, expected exactly when a token is delivered.
const std::vector<std::string> kShown = {"unminimize", "show", "focus"};
#define LINK "cloudkit-icloud.com.kelm.quillbox://callback"

struct PayloadCase {
  const char* name;
  std::string payload;
  std::optional<std::string> token;  // what the pending sign-in receives; none: nothing happens
};

// Each case runs with one sign-in pending; the window is shown exactly when a token goes out.
TEST(CallbackLink, PayloadTable) {
  // The payload must be exactly one array of strings, with white space allowed around it. An
  // element that is not a well-formed URL, trailing text, a byte-order mark or a non-string
  // element rejects the whole payload. Within a link the scheme compares without case but the host
  // and the parameter name do not. The name is percent-decoded before comparing, "+" in the value
  // becomes a space and "%2B" a plus. Only the first ckWebAuthToken counts, so an empty first one
  // sends nothing.
  const PayloadCase cases[] = {
      {"plain link", R"([")" LINK R"(?ckWebAuthToken=abc"])", "abc"},
      {"capital scheme", R"(["CLOUDKIT-ICLOUD.COM.KELM.Quillbox://callback?ckWebAuthToken=abc"])",
       "abc"},
      {"host Callback", R"(["cloudkit-icloud.com.kelm.quillbox://Callback?ckWebAuthToken=abc"])",
       std::nullopt},
      {"percent-escaped name", R"([")" LINK R"(?ck%57ebAuthToken=abc"])", "abc"},
      {"lower-case name", R"([")" LINK R"(?ckwebauthtoken=abc"])", std::nullopt},
      {"plus and %2B", R"([")" LINK R"(?ckWebAuthToken=a+b%2Bc"])", "a b+c"},
      {"empty first pair before a full one", R"([")" LINK R"(?ckWebAuthToken=&ckWebAuthToken=x"])",
       std::nullopt},
      {"other pairs, path and fragment", R"([")" LINK R"(/p?a=1&ckWebAuthToken=t&b#frag"])", "t"},
      {"token only in the fragment", R"([")" LINK R"(?a=1#ckWebAuthToken=t"])", std::nullopt},
      {"no query", R"([")" LINK R"("])", std::nullopt},
      {"no host (opaque path)",
       R"(["cloudkit-icloud.com.kelm.quillbox:callback?ckWebAuthToken=t"])", std::nullopt},
      {"other scheme", R"(["https://callback?ckWebAuthToken=t"])", std::nullopt},
      {"ill-formed UTF-8 in the token", R"([")" LINK R"(?ckWebAuthToken=%FFa"])",
       "\xEF\xBF\xBD"
       "a"},
      {"raw space in the token", R"([")" LINK R"(?ckWebAuthToken=a b"])", "a b"},
      {"valid link beside an invalid URL", R"([")" LINK R"(?ckWebAuthToken=t", "not a url"])",
       std::nullopt},
      {"valid link beside http://", R"([")" LINK R"(?ckWebAuthToken=t", "http://"])", std::nullopt},
      {"first link without a token", R"(["https://example.com/", ")" LINK R"(?ckWebAuthToken=2"])",
       "2"},
      {"white space around the array", " \n\t[\r\"" LINK "?ckWebAuthToken=t\" ] \n", "t"},
      {"trailing garbage after the array", R"([")" LINK R"(?ckWebAuthToken=t"] x)", std::nullopt},
      {"second array after the array", R"([")" LINK R"(?ckWebAuthToken=t"][])", std::nullopt},
      {"trailing comma", R"([")" LINK R"(?ckWebAuthToken=t",])", std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBF[\"" LINK "?ckWebAuthToken=t\"]", std::nullopt},
      {"non-string element", R"([")" LINK R"(?ckWebAuthToken=t", 1])", std::nullopt},
      {"null element", R"([null, ")" LINK R"(?ckWebAuthToken=t"])", std::nullopt},
      {"nested array", R"([[")" LINK R"(?ckWebAuthToken=t"]])", std::nullopt},
      {"object", R"({"url": ")" LINK R"(?ckWebAuthToken=t"})", std::nullopt},
      {"bare string", R"(")" LINK R"(?ckWebAuthToken=t")", std::nullopt},
      {"empty array", "[]", std::nullopt},
      {"empty payload", "", std::nullopt},
      {"unterminated array", R"([")" LINK R"(?ckWebAuthToken=t")", std::nullopt},
      {"escaped JSON text", R"([")" LINK R"(?ckWebAuthToken=\u0061\/b"])", "a/b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SignInApp app;
    auto [sender, receiver] = text_channel();
    // The lock guard's value() is the stored sender slot; moving the sender into it makes a
    // sign-in pending.
    app.auth().pending_sign_in.lock().value() = std::move(sender);

    handle_open_url_event(app, c.payload);

    std::string text;
    auto status = receiver.receive(std::chrono::steady_clock::now(), text);
    if (c.token) {
      ASSERT_EQ(status, ReceiveStatus::kText);
      EXPECT_EQ(text, *c.token);
      // Delivery takes the sender out of the state, so pending() is empty again.
      EXPECT_EQ(app.pending(), nullptr);
      EXPECT_EQ(app.window()->ops(), kShown);
    } else {
      EXPECT_EQ(status, ReceiveStatus::kTimeout);
      EXPECT_NE(app.pending(), nullptr);
      EXPECT_TRUE(app.window()->ops().empty());
    }
  }
}

TEST(CallbackLink, TwoTokensInOneEventFirstWinsAndWindowShowsOnce) {
  SignInApp app;
  auto [sender, receiver] = text_channel();
  app.auth().pending_sign_in.lock().value() = std::move(sender);

  handle_open_url_event(app,
                        R"([")" LINK R"(?ckWebAuthToken=one", ")" LINK R"(?ckWebAuthToken=two"])");

  std::string text;
  ASSERT_EQ(receiver.receive(std::nullopt, text), ReceiveStatus::kText);
  EXPECT_EQ(text, "one");
  // The first token already dropped the sender, so the second receive reports disconnection, not a
  // second token.
  EXPECT_EQ(receiver.receive(std::nullopt, text), ReceiveStatus::kDisconnected);
  EXPECT_EQ(app.window()->ops(), kShown);
  EXPECT_EQ(app.pending(), nullptr);
}

TEST(CallbackLink, NothingPendingDropsTheTokenWithoutShowing) {
  SignInApp app;
  handle_open_url_event(app, link_payload("t"));
  EXPECT_TRUE(app.window()->ops().empty());
  EXPECT_EQ(app.pending(), nullptr);
}

TEST(CallbackLink, WaitAlreadyEndedStillShowsTheWindow) {
  SignInApp app;
  {
    auto [sender, receiver] = text_channel();
    app.auth().pending_sign_in.lock().value() = std::move(sender);
  }  // the receiver is gone, as after a time-out
  // The stored sender's receiver is gone, so the send fails, yet the window still shows and the
  // slot is cleared.
  handle_open_url_event(app, link_payload("t"));
  EXPECT_EQ(app.window()->ops(), kShown);
  EXPECT_EQ(app.pending(), nullptr);
}

TEST(CallbackLink, MissingWindowIsNotAnError) {
  SignInApp app;
  app.remove_window();
  auto [sender, receiver] = text_channel();
  app.auth().pending_sign_in.lock().value() = std::move(sender);
  handle_open_url_event(app, link_payload("t"));
  std::string text;
  ASSERT_EQ(receiver.receive(std::nullopt, text), ReceiveStatus::kText);
  EXPECT_EQ(text, "t");
}

}  // namespace
}  // namespace quillbox::testing
