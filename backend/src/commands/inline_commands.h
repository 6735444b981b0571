// The four commands that run to their end inside dispatch_command, on the main thread. Each
// answers `call.reply` exactly once before it returns (quit_app: unless the process ends first).
#pragma once

#include "shell/invoke.h"

namespace quillbox {

void run_set_badge(shell::Invoke& call);
void run_set_overlay(shell::Invoke& call);
void run_build_epoch(shell::Invoke& call);
void run_quit_app(shell::Invoke& call);

}  // namespace quillbox
