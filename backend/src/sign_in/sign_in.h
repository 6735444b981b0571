// The browser sign-in: opens the sign-in address and waits up to 300 seconds for the token
// that the callback link delivers through AuthCallbackState.
#pragma once

#include <functional>
#include <string>

#include "shell/app.h"
#include "shell/result.h"

namespace quillbox {

using SignInDone = std::function<void(shell::Result<std::string>)>;

// Runs on a worker of the run time and returns without waiting: `done` is called once, on a
// worker, with the token or one of the fixed error texts.
void sign_in(shell::App& app, std::string auth_url, SignInDone done);

}  // namespace quillbox
