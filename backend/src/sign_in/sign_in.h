// The browser sign-in: opens the sign-in address and waits up to 300 seconds for the token
// that the callback link delivers through AuthCallbackState.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "backend/src/text_channel.h"
#include "shell/app.h"
#include "shell/result.h"

namespace quillbox {

inline constexpr char kStateLockPoisoned[] = "認証状態を開始できませんでした。";
inline constexpr char kSignInAlreadyPending[] = "サインイン処理はすでに進行中です。";
inline constexpr char kBrowserNotOpened[] = "ブラウザを開けませんでした: ";
inline constexpr char kSignInTimedOut[] =
    "サインインがタイムアウトしました。もう一度お試しください。";
inline constexpr char kNoTokenCame[] = "サインインを完了できませんでした。";

using SignInDone = std::function<void(shell::Result<std::string>)>;

// How long a sign-in waits, and the monotonic clock it measures on (tests shorten both).
struct AuthWaitSettings {
  std::chrono::steady_clock::duration timeout = std::chrono::seconds(300);
  std::function<std::chrono::steady_clock::time_point()> now = [] {
    return std::chrono::steady_clock::now();
  };
};

// Runs on a worker of the run time and returns without waiting; `app` must outlive the call.
// `done` is called once with the token or an error text: the two refusals (kStateLockPoisoned,
// kSignInAlreadyPending, which leave the pending sign-in alone) and a browser failure
// (kBrowserNotOpened + the opener's text) on the calling thread before sign_in returns; the
// wait's outcome, or the run time's text for a failed wait task, later on a worker.
void sign_in(shell::App& app, std::string auth_url, SignInDone done);
void sign_in(shell::App& app, std::string auth_url, SignInDone done,
             const AuthWaitSettings& settings);

// Blocks until a text arrives (the token), the deadline now() + timeout passes (kSignInTimedOut)
// or the sender is gone with nothing queued (kNoTokenCame). A deadline past the clock's range
// means no deadline. The receiver is dropped before the answer is returned. For the blocking pool
// only.
shell::Result<std::string> wait_for_auth_token(TextReceiver receiver,
                                               const AuthWaitSettings& settings = {});

// Drops the pending sign-in's sender, if any; with the lock poisoned, leaves it in place.
// Any thread.
void clear_pending_sign_in(shell::App& app);

}  // namespace quillbox
