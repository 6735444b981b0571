// The six page commands. dispatch_command runs on the main thread; ck_request_task and
// sign_in_task run as tasks on the run time and answer their call themselves.
#pragma once

#include "shell/invoke.h"

namespace quillbox {

// True for the six command names (the call is then answered, at once or later); false for
// any other name, leaving the call to the shell.
bool dispatch_command(shell::Invoke& call);

void ck_request_task(shell::Invoke call);
void sign_in_task(shell::Invoke call);

}  // namespace quillbox
