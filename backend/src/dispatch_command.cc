#include "backend/src/commands.h"

#include <memory>
#include <string>

#include "backend/src/commands/inline_commands.h"
#include "backend/src/commands/task_commands.h"
#include "shell/app.h"

namespace quillbox {
namespace {

// Moves the whole call into a task on the run time and forgets it. The run time wants a
// copyable function, so the call travels in a shared box; should the task never run, the box's
// end drops the reply, which rejects the call.
void spawn_task(shell::Invoke& call, void (*body)(shell::Invoke)) {
  // The shell always hands a handle; without one there is no run time to start the task on.
  if (call.app == nullptr)
    return call.reply.reject(call.command + ": the application handle is gone");
  shell::Runtime& runtime = call.app->runtime();
  auto owned = std::make_shared<shell::Invoke>(std::move(call));
  runtime.spawn([owned, body] { body(std::move(*owned)); });
}

}  // namespace

bool dispatch_command(shell::Invoke& call) {
  const std::string& name = call.command;
  if (name == "ck_request") {
    spawn_task(call, run_ck_request_task);
  } else if (name == "sign_in") {
    spawn_task(call, run_sign_in_task);
  } else if (name == "set_badge") {
    run_set_badge(call);
  } else if (name == "set_overlay") {
    run_set_overlay(call);
  } else if (name == "build_epoch") {
    run_build_epoch(call);
  } else if (name == "quit_app") {
    run_quit_app(call);
  } else {
    return false;
  }
  return true;
}

}  // namespace quillbox
