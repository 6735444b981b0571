// The six page commands. dispatch_command runs on the main thread; the tasks of ck_request
// and sign_in run on the run time, take their own arguments and answer their call.
#pragma once

#include "shell/invoke.h"

namespace quillbox {

// True for the six command names (the call is then answered, at once or later); false for
// any other name, leaving the call to the shell.
bool dispatch_command(shell::Invoke& call);

}  // namespace quillbox
