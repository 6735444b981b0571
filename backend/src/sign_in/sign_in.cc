#include "backend/src/sign_in/sign_in.h"

#include <memory>
#include <utility>

#include "backend/src/auth_callback_state.h"

namespace quillbox {

void sign_in(shell::App& app, std::string auth_url, SignInDone done) {
  sign_in(app, std::move(auth_url), std::move(done), AuthWaitSettings{});
}

void sign_in(shell::App& app, std::string auth_url, SignInDone done,
             const AuthWaitSettings& settings) {
  auto [sender, receiver] = text_channel();
  {
    auto guard = auth_callback_state(app).pending_sign_in.lock();
    if (guard.poisoned()) {
      done(shell::fail(kStateLockPoisoned));
      return;
    }
    if (guard.value()) {
      done(shell::fail(kSignInAlreadyPending));
      return;
    }
    guard.value() = std::move(sender);
  }

  // The address goes to the opener as it came: the opener is the one that refuses what it
  // will not open.
  shell::Status opened = app.opener().open_url(auth_url);
  if (!opened) {
    clear_pending_sign_in(app);
    done(shell::fail(kBrowserNotOpened + opened.error()));
    return;
  }

  // std::function needs copyable captures: the receiver travels in a shared slot and is moved
  // out by the wait, which drops it when it returns. The wait's answer comes back the same way,
  // so that a failed task (the run time's text) stays apart from the wait's own error texts.
  auto slot = std::make_shared<TextReceiver>(std::move(receiver));
  auto outcome = std::make_shared<std::optional<shell::Result<std::string>>>();
  app.runtime().spawn_blocking(
      [slot, outcome, settings]() -> std::string {
        *outcome = wait_for_auth_token(std::move(*slot), settings);
        return {};
      },
      [&app, outcome, done = std::move(done)](shell::Result<std::string> task) {
        if (!task) {
          clear_pending_sign_in(app);
          done(shell::fail(task.error()));
          return;
        }
        shell::Result<std::string> token = std::move(**outcome);
        if (!token) clear_pending_sign_in(app);
        done(std::move(token));
      });
}

shell::Result<std::string> wait_for_auth_token(TextReceiver receiver,
                                               const AuthWaitSettings& settings) {
  TextReceiver local(std::move(receiver));  // dropped when the wait ends, so late sends fail
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> deadline;
  const Clock::time_point now = settings.now();
  if (settings.timeout <= Clock::duration::zero() ||
      now <= Clock::time_point::max() - settings.timeout)
    deadline = now + settings.timeout;

  std::string text;
  switch (local.receive(deadline, text)) {
    case ReceiveStatus::kText:
      return text;
    case ReceiveStatus::kTimeout:
      return shell::fail(kSignInTimedOut);
    case ReceiveStatus::kDisconnected:
      break;
  }
  return shell::fail(kNoTokenCame);
}

void clear_pending_sign_in(shell::App& app) {
  std::unique_ptr<TextSender> sender;
  {
    auto guard = auth_callback_state(app).pending_sign_in.lock();
    if (guard.poisoned()) return;
    sender = std::move(guard.value());
  }
  // Dropped outside the lock: dropping wakes the wait.
}

}  // namespace quillbox
