// The signals that end the program (SIGTERM, SIGINT, SIGHUP: a log-out, `kill`, a service
// manager). They are taken from the first moment of the process: until the event loop takes
// them over (shell/gtk/exit_path.cc) nothing exists that needs undoing, so one of them ends
// the process at once with status 0.
#pragma once

#include <csignal>

namespace shell {

inline constexpr int kExitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The process's standard start calls this first. Async-signal-safe handlers only.
void take_exit_signals_early();

// While a later launch hands itself over, the signals keep their default action, so that a
// launch stuck on an instance that does not answer can still be ended; it does not end 0.
void leave_exit_signals_to_default();

}  // namespace shell
