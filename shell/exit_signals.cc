/*
 * Sets one action on all three exit signals: either an immediate _exit(0), which unlike exit() is
 * async-signal-safe and runs no atexit handlers, or the default action.
 */
#include "shell/exit_signals.h"

#include <signal.h>
#include <unistd.h>

namespace shell {
namespace {

void end_at_once(int) { _exit(0); }

void set_action(void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int signum : kExitSignals) sigaction(signum, &action, nullptr);
}

}  // namespace

void take_exit_signals_early() { set_action(end_at_once); }

void leave_exit_signals_to_default() { set_action(SIG_DFL); }

}  // namespace shell
