// Helpers for the sign-in and callback-link tests: an app with AuthCallbackState registered,
// a run time that can hold the wait or its continuation, a recorder for `done`, and a way
// to poison the state lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "backend/src/auth_callback_state.h"
#include "backend/src/sign_in/sign_in.h"
#include "tests/unit/support/fake_app.h"

namespace quillbox::testing {

inline constexpr std::chrono::seconds kPatience{10};  // a hang guard, never a timing claim

inline std::string link_payload(const std::string& encoded_token) {
  return R"(["cloudkit-icloud.com.kelm.quillbox://callback?ckWebAuthToken=)" + encoded_token +
         R"("])";
}

// Throws from inside a held guard, which sets the poisoned flag.
inline void poison(AuthCallbackState& state) {
  try {
    auto guard = state.pending_sign_in.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
}

// Passes work to the shared run time, or holds the wait, holds its continuation, or fails the
// task without running it, as the test chooses.
class GatedRuntime : public shell::Runtime {
 public:
  enum class Mode { kPassThrough, kHoldWork, kHoldThen, kFailTask };
  using Then = std::function<void(shell::Result<std::string>)>;

  void set_mode(Mode mode) {
    std::lock_guard<std::mutex> lock(mu_);
    mode_ = mode;
  }
  int blocking_calls() {
    std::lock_guard<std::mutex> lock(mu_);
    return blocking_calls_;
  }

  void spawn(std::function<void()> task) override {
    shell::shared_runtime().spawn(std::move(task));
  }
  void spawn_blocking(std::function<std::string()> work, Then then) override {
    std::unique_lock<std::mutex> lock(mu_);
    ++blocking_calls_;
    switch (mode_) {
      case Mode::kPassThrough:
        lock.unlock();
        shell::shared_runtime().spawn_blocking(std::move(work), std::move(then));
        return;
      case Mode::kHoldWork:
        held_work_.emplace_back(std::move(work), std::move(then));
        return;
      case Mode::kFailTask:
        lock.unlock();
        work = nullptr;  // never runs: what it owned goes now
        spawn([then = std::move(then)] { then(shell::fail("task failed: boom")); });
        return;
      case Mode::kHoldThen:
        lock.unlock();
        shell::shared_runtime().spawn_blocking(
            std::move(work), [this, then = std::move(then)](shell::Result<std::string> r) {
              std::lock_guard<std::mutex> lock(mu_);
              held_then_.emplace_back(then, std::move(r));
              cv_.notify_all();
            });
        return;
    }
  }

  // Starts every held wait on the shared blocking pool.
  void release_work() {
    std::deque<std::pair<std::function<std::string()>, Then>> held;
    {
      std::lock_guard<std::mutex> lock(mu_);
      held.swap(held_work_);
    }
    for (auto& [work, then] : held)
      shell::shared_runtime().spawn_blocking(std::move(work), std::move(then));
  }
  // True once a wait has ended and its continuation is held.
  bool wait_for_held_then() {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, kPatience, [this] { return !held_then_.empty(); });
  }
  // Runs the held continuations on a worker.
  void release_then() {
    std::deque<std::pair<Then, shell::Result<std::string>>> held;
    {
      std::lock_guard<std::mutex> lock(mu_);
      held.swap(held_then_);
    }
    for (auto& [then, outcome] : held) spawn([then, outcome] { then(outcome); });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  Mode mode_ = Mode::kPassThrough;
  int blocking_calls_ = 0;
  std::deque<std::pair<std::function<std::string()>, Then>> held_work_;
  std::deque<std::pair<Then, shell::Result<std::string>>> held_then_;
};

// Runs `before_open` (if set) inside the opener call, then answers as the fake opener does.
class HookedOpener : public shell::Opener {
 public:
  explicit HookedOpener(fake::FakeOpener& inner) : inner_(inner) {}
  shell::Status open_url(const std::string& url) override {
    if (before_open) before_open();
    return inner_.open_url(url);
  }
  std::function<void()> before_open;

 private:
  fake::FakeOpener& inner_;
};

class SignInApp : public fake::FakeApp {
 public:
  SignInApp() { state_.manage(std::make_shared<AuthCallbackState>()); }
  shell::Runtime& runtime() override { return gate; }
  shell::Opener& opener() override { return hooked_opener; }

  AuthCallbackState& auth() { return auth_callback_state(*this); }
  // The stored sender, read under the lock (nullptr when none is pending).
  TextSender* pending() { return auth().pending_sign_in.lock().value().get(); }

  GatedRuntime gate;
  HookedOpener hooked_opener{opener_};
};

// Records the one answer of a sign-in; wait() blocks until it comes (or kPatience passes).
class DoneRecorder {
 public:
  SignInDone callback() {
    return [this](shell::Result<std::string> r) {
      std::lock_guard<std::mutex> lock(mu_);
      ++calls_;
      answer_.emplace(std::move(r));
      cv_.notify_all();
    };
  }
  bool called() {
    std::lock_guard<std::mutex> lock(mu_);
    return calls_ > 0;
  }
  int calls() {
    std::lock_guard<std::mutex> lock(mu_);
    return calls_;
  }
  // The answer as "token:<text>" or "error:<text>", or "none" when nothing came in time.
  std::string wait() {
    std::unique_lock<std::mutex> lock(mu_);
    if (!cv_.wait_for(lock, kPatience, [this] { return answer_.has_value(); })) return "none";
    return answer_->ok() ? "token:" + answer_->value() : "error:" + answer_->error();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int calls_ = 0;
  std::optional<shell::Result<std::string>> answer_;
};

inline std::string error(const std::string& text) { return "error:" + text; }

inline AuthWaitSettings wait_for(std::chrono::steady_clock::duration timeout) {
  AuthWaitSettings settings;
  settings.timeout = timeout;
  return settings;
}

}  // namespace quillbox::testing
