// The backend's managed state: the sending end of the one pending sign-in, if any. Reached
// only through auth_callback_state(app). The lock is held only to test-and-store, take or
// clear, never across the browser call, a send or the wait.
#pragma once

#include <memory>

#include "backend/src/poisonable_mutex.h"
#include "backend/src/text_channel.h"
#include "shell/app.h"

namespace quillbox {

struct AuthCallbackState {
  PoisonableMutex<std::unique_ptr<TextSender>> pending_sign_in;
};

// The application's one AuthCallbackState; start-up registers it first, so it is always there.
inline AuthCallbackState& auth_callback_state(shell::App& app) {
  return app.state().get<AuthCallbackState>();
}

}  // namespace quillbox
