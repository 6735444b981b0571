/*
 * Tests sign_in and the code around it. A press stores a sender, opens the browser and waits for
 * the token on the blocking pool, answering done once with the token or an error. The tests hold
 * the wait or its continuation through GatedRuntime, act inside the browser call through
 * HookedOpener, and mark the state lock poisoned with poison(). Each step leaves the stored sender
 * alone once the lock is poisoned. wait_for_auth_token's default time-out, injected clock and
 * queued text are also checked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <thread>
#include <vector>

#include "backend/src/callback_link.h"
#include "tests/unit/sign_in/sign_in_support.h"

namespace quillbox::testing {
namespace {

using namespace std::chrono_literals;
using Mode = GatedRuntime::Mode;

const std::vector<std::string> kShown = {"unminimize", "show", "focus"};
constexpr char kAuthUrl[] = "https://idmsa.example/auth?x=1&y=%20";

TEST(SignIn, ReturnsAtOnceAndAnswersTheLinkedToken) {
  SignInApp app;
  DoneRecorder done;
  // wait_for(1h) keeps the time-out out of reach, so only a link or a clean-up ends this wait.
  sign_in(app, kAuthUrl, done.callback(), wait_for(1h));
  EXPECT_FALSE(done.called());  // the wait runs on the blocking pool, not in the call
  EXPECT_EQ(app.gate.blocking_calls(), 1);
  EXPECT_EQ(app.opener_.opened(), std::vector<std::string>{kAuthUrl});
  EXPECT_NE(app.pending(), nullptr);

  // "tok%2Fen+1" decodes to "tok/en 1": %2F is a slash and the plus is a space.
  handle_open_url_event(app, link_payload("tok%2Fen+1"));
  EXPECT_EQ(done.wait(), "token:tok/en 1");
  EXPECT_EQ(app.pending(), nullptr);
  EXPECT_EQ(app.window()->ops(), kShown);

  // The state is free again: the next press is accepted, and a clean-up ends it.
  DoneRecorder again;
  sign_in(app, kAuthUrl, again.callback(), wait_for(1h));
  EXPECT_FALSE(again.called());
  // Clearing drops the stored sender, so the second wait ends with kNoTokenCame, and the first
  // press's done is not called again.
  clear_pending_sign_in(app);
  EXPECT_EQ(again.wait(), error(kNoTokenCame));
  EXPECT_EQ(done.calls(), 1);
}

TEST(SignIn, ConcurrentPressesStoreExactlyOne) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    SignInApp app;
    DoneRecorder a, b;
    // The latch releases both threads together, so the two sign_in calls race for the empty slot.
    std::latch start(2);
    std::thread ta([&] {
      start.arrive_and_wait();
      sign_in(app, "https://a.example", a.callback(), wait_for(1h));
    });
    std::thread tb([&] {
      start.arrive_and_wait();
      sign_in(app, "https://b.example", b.callback(), wait_for(1h));
    });
    ta.join();
    tb.join();

    // Only one press stores its sender. The other is answered with kSignInAlreadyPending by the
    // time its call returns, and only the winner opens the browser.
    ASSERT_NE(a.called(), b.called());  // the refusal answers at once, the winner waits
    DoneRecorder& refused = a.called() ? a : b;
    DoneRecorder& waiting = a.called() ? b : a;
    EXPECT_EQ(refused.wait(), error(kSignInAlreadyPending));
    EXPECT_EQ(app.opener_.opened().size(), 1u);
    ASSERT_NE(app.pending(), nullptr);

    handle_open_url_event(app, link_payload("winner"));
    EXPECT_EQ(waiting.wait(), "token:winner");
    EXPECT_EQ(refused.calls(), 1);
  }
}

TEST(SignIn, TimeOutEmptiesStateAndALateLinkIsDropped) {
  SignInApp app;
  DoneRecorder done;
  // After 20 ms the wait times out and its clean-up empties the slot, so the late link finds
  // nothing pending and the window stays hidden.
  sign_in(app, kAuthUrl, done.callback(), wait_for(20ms));
  EXPECT_EQ(done.wait(), error(kSignInTimedOut));
  EXPECT_EQ(app.pending(), nullptr);

  handle_open_url_event(app, link_payload("late"));
  EXPECT_TRUE(app.window()->ops().empty());
  EXPECT_EQ(app.pending(), nullptr);

  DoneRecorder retry;
  sign_in(app, kAuthUrl, retry.callback(), wait_for(1h));
  EXPECT_FALSE(retry.called());
  handle_open_url_event(app, link_payload("second"));
  EXPECT_EQ(retry.wait(), "token:second");
}

TEST(SignIn, BrowserFailureClearsAndAnImmediateRetryIsAccepted) {
  SignInApp app;
  app.opener_.fail_with("open failed: no handler for https");
  DoneRecorder done;
  // A failed open answers with kBrowserNotOpened followed by the opener's text and clears the
  // slot. The wait never starts, so blocking_calls stays 0.
  sign_in(app, kAuthUrl, done.callback(), wait_for(1h));
  EXPECT_EQ(done.wait(),
            error(std::string(kBrowserNotOpened) + "open failed: no handler for https"));
  EXPECT_EQ(app.pending(), nullptr);
  EXPECT_EQ(app.gate.blocking_calls(), 0);

  app.opener_.fail_with("");
  DoneRecorder retry;
  sign_in(app, kAuthUrl, retry.callback(), wait_for(1h));
  EXPECT_FALSE(retry.called());
  handle_open_url_event(app, link_payload("ok"));
  EXPECT_EQ(retry.wait(), "token:ok");
}

TEST(SignIn, TokenSentAndSenderDroppedBeforeTheWaitStillArrives) {
  SignInApp app;
  // kHoldWork queues the wait without running it, so the link arrives before anyone receives. The
  // text stays in the channel after the sender is dropped, and the released wait still reads it.
  app.gate.set_mode(Mode::kHoldWork);
  DoneRecorder done;
  sign_in(app, kAuthUrl, done.callback(), wait_for(1h));
  handle_open_url_event(app, link_payload("queued"));  // sends, shows, drops the sender
  EXPECT_EQ(app.pending(), nullptr);
  EXPECT_EQ(app.window()->ops(), kShown);
  EXPECT_FALSE(done.called());

  app.gate.release_work();
  EXPECT_EQ(done.wait(), "token:queued");
}

TEST(SignIn, LinkAfterTimeOutButBeforeCleanUpFailsToSendAndStillShows) {
  SignInApp app;
  // kHoldThen lets the 10 ms wait end but keeps its continuation, opening the gap between the
  // time-out and the clean-up that empties the slot.
  app.gate.set_mode(Mode::kHoldThen);
  DoneRecorder done;
  sign_in(app, kAuthUrl, done.callback(), wait_for(10ms));
  ASSERT_TRUE(app.gate.wait_for_held_then());  // the wait is over, its receiver gone
  ASSERT_NE(app.pending(), nullptr);           // the clean-up has not run

  // The send fails because the receiver is gone, yet the window shows and the slot is cleared; the
  // held continuation then still reports the time-out.
  handle_open_url_event(app, link_payload("too-late"));
  EXPECT_EQ(app.window()->ops(), kShown);
  EXPECT_EQ(app.pending(), nullptr);

  app.gate.release_then();
  EXPECT_EQ(done.wait(), error(kSignInTimedOut));
  EXPECT_EQ(app.pending(), nullptr);
}

TEST(SignIn, FailedWaitTaskClearsAndAnswersTheRunTimeText) {
  SignInApp app;
  // kFailTask drops the work unrun and hands its continuation the failure text, which done
  // receives unchanged.
  app.gate.set_mode(Mode::kFailTask);
  DoneRecorder done;
  sign_in(app, kAuthUrl, done.callback(), wait_for(1h));
  EXPECT_EQ(done.wait(), "error:task failed: boom");
  EXPECT_EQ(app.pending(), nullptr);
}

TEST(SignInPoisoned, RefusesBeforeOpeningAndLeavesTheFieldAlone) {
  // With the lock poisoned, sign_in answers kStateLockPoisoned before opening the browser, and
  // whatever was stored, a sender or none, stays.
  for (bool pending_before : {false, true}) {
    SCOPED_TRACE(pending_before ? "a sender stored" : "nothing stored");
    SignInApp app;
    auto [other_sender, other_receiver] = text_channel();
    TextSender* stored = other_sender.get();
    if (pending_before) app.auth().pending_sign_in.lock().value() = std::move(other_sender);
    poison(app.auth());

    DoneRecorder done;
    sign_in(app, kAuthUrl, done.callback(), wait_for(1h));
    EXPECT_EQ(done.wait(), error(kStateLockPoisoned));
    EXPECT_TRUE(app.opener_.opened().empty());
    EXPECT_EQ(app.pending(), pending_before ? stored : nullptr);
  }
}

TEST(SignInPoisoned, CleanUpLeavesTheSenderAfterBrowserFailureAndTimeOut) {
  {
    SCOPED_TRACE("browser failure");
    SignInApp app;
    app.opener_.fail_with("open failed: gone");
    // poison runs inside the opener call, after the sender is stored, so the clean-up after the
    // failed open meets a poisoned lock and leaves the sender.
    app.hooked_opener.before_open = [&app] { poison(app.auth()); };
    DoneRecorder done;
    sign_in(app, kAuthUrl, done.callback(), wait_for(1h));
    EXPECT_EQ(done.wait(), error(std::string(kBrowserNotOpened) + "open failed: gone"));
    EXPECT_NE(app.pending(), nullptr);
  }
  {
    SCOPED_TRACE("time-out");
    SignInApp app;
    app.gate.set_mode(Mode::kHoldWork);
    DoneRecorder done;
    sign_in(app, kAuthUrl, done.callback(), wait_for(10ms));
    poison(app.auth());
    app.gate.release_work();
    EXPECT_EQ(done.wait(), error(kSignInTimedOut));
    EXPECT_NE(app.pending(), nullptr);
  }
}

TEST(SignInPoisoned, ClearAndLinkLeaveTheStoredSender) {
  SignInApp app;
  auto [sender, receiver] = text_channel();
  TextSender* stored = sender.get();
  app.auth().pending_sign_in.lock().value() = std::move(sender);
  poison(app.auth());

  clear_pending_sign_in(app);
  EXPECT_EQ(app.pending(), stored);

  handle_open_url_event(app, link_payload("dropped"));
  EXPECT_EQ(app.pending(), stored);
  EXPECT_TRUE(app.window()->ops().empty());
  std::string text;
  EXPECT_EQ(receiver.receive(std::chrono::steady_clock::now(), text), ReceiveStatus::kTimeout);
}

TEST(WaitForAuthToken, WaitsThreeHundredSecondsByDefault) {
  EXPECT_EQ(AuthWaitSettings{}.timeout, std::chrono::seconds(300));
}

TEST(WaitForAuthToken, DeadlineComesFromTheInjectedClock) {
  auto [sender, receiver] = text_channel();
  // now() returns a point an hour ago, so that point plus 300 s has already passed and the wait
  // ends at once; wait_for_auth_token consumes the receiver.
  AuthWaitSettings settings;  // 300 s after a "now" an hour ago is already past
  settings.now = [] { return std::chrono::steady_clock::now() - 1h; };
  EXPECT_EQ(wait_for_auth_token(std::move(receiver), settings).error(), kSignInTimedOut);
  EXPECT_TRUE(sender->send("late").has_value());  // the receiver was dropped: send fails
}

TEST(WaitForAuthToken, UnrepresentableDeadlineMeansNoDeadline) {
  auto [sender, receiver] = text_channel();
  AuthWaitSettings settings;
  // Adding the 300 s time-out to a point 1 s before the maximum cannot be represented, so the wait
  // has no deadline. It ends only when the dropper thread resets the sender 20 ms later, giving
  // kNoTokenCame.
  settings.now = [] { return std::chrono::steady_clock::time_point::max() - 1s; };
  std::thread dropper([s = std::move(sender)]() mutable {
    std::this_thread::sleep_for(20ms);
    s.reset();
  });
  EXPECT_EQ(wait_for_auth_token(std::move(receiver), settings).error(), kNoTokenCame);
  dropper.join();
}

TEST(WaitForAuthToken, TextQueuedBeforeTheSenderWentIsTheToken) {
  auto [sender, receiver] = text_channel();
  // send returns an empty optional on success; a value means it failed.
  EXPECT_FALSE(sender->send("tok").has_value());
  sender.reset();
  auto token = wait_for_auth_token(std::move(receiver), wait_for(1h));
  ASSERT_TRUE(token.ok());
  EXPECT_EQ(token.value(), "tok");
}

}  // namespace
}  // namespace quillbox::testing
