// The bodies of the two tasks that dispatch_command spawns on the run time. Each runs on a
// worker, owns its call, takes the call's arguments itself and answers the reply exactly once
// (through Reply's destructor should the work end abnormally); neither waits on the worker.
// The overloads taking the work as a parameter let tests stand in for the relay and the
// sign-in.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "backend/src/relay/ck_request.h"
#include "backend/src/sign_in/sign_in.h"
#include "shell/invoke.h"

namespace quillbox {

using CkRequestFn = std::function<void(const std::string& method, const std::string& url,
                                       const std::optional<std::string>& body, CkDone done)>;
using SignInFn = std::function<void(shell::App&, std::string auth_url, SignInDone done)>;

// method, url, optional body; resolves with the CkResponse JSON, or rejects with the error text,
// when the relay calls its done (on the relay thread). Returns without waiting.
void run_ck_request_task(shell::Invoke call);
void run_ck_request_task(shell::Invoke call, const CkRequestFn& relay);

// the application handle, authUrl; answers when the sign-in's done is called (the token as a
// JSON string, or its error text); a second call of done is ignored. Returns without waiting.
void run_sign_in_task(shell::Invoke call);
void run_sign_in_task(shell::Invoke call, const SignInFn& start_sign_in);

}  // namespace quillbox
