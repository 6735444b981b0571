/*
 * Assembles and runs the application. The builder gets the shared sign-in state, the
 * single-instance, deep-link and opener plugins, and the command, setup and window handlers. The
 * generated configuration is then built on a thread of its own, and the main thread enters the
 * event loop. Any failure on the way prints a report to standard error and ends the process at
 * once with status 101.
 */
#include "backend/src/run_app.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "backend/src/app_context.h"
#include "backend/src/auth_callback_state.h"
#include "backend/src/commands.h"
#include "backend/src/embedded_context.h"
#include "backend/src/window_handlers.h"
#include "shell/builder.h"

namespace quillbox {
namespace {

constexpr std::size_t kConfigStackBytes = 8 * 1024 * 1024;
constexpr int kFatalStatus = 101;

// _Exit runs no exit handlers and flushes no streams, so standard error is flushed by hand first.
[[noreturn]] void fatal(const std::string& report) {
  std::fprintf(stderr, "%s\n", report.c_str());
  std::fflush(stderr);
  std::_Exit(kFatalStatus);
}

struct ConfigJob {
  std::optional<shell::AppContext> context;
};

// Stores the built context into the job for the joining thread. On failure it ends the whole
// process from this thread, so the joiner never sees an empty job.
void* config_thread_main(void* arg) {
  auto* job = static_cast<ConfigJob*>(arg);
  auto built = build_app_context(generated::kPageTable);
  if (!built) {
    std::fprintf(stderr, "thread 'config' failed: %s\n", built.error().c_str());
    std::fprintf(stderr, "failed to create the generated configuration\n");
    std::fflush(stderr);
    std::_Exit(kFatalStatus);
  }
  job->context = std::move(built).value();
  return nullptr;
}

// Builds the configuration on a thread of its own with an 8 MiB stack, and joins it.
shell::AppContext build_context_on_config_thread() {
  ConfigJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // When setting the stack size fails, creation is skipped and the same fatal report names the
  // error code.
  int rc = pthread_attr_setstacksize(&attr, kConfigStackBytes);
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attr, config_thread_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  // Naming the thread is best effort; its result is not checked.
  pthread_setname_np(thread, "config");
  rc = pthread_join(thread, nullptr);
  if (rc != 0) fatal(std::string("failed to join the configuration thread: ") + std::strerror(rc));
  // The join makes the thread's write to job visible here, and context is set because the thread
  // either fills it or exits the process.
  return std::move(*job.context);
}

}  // namespace

void run_app() {
  shell::Builder builder;
  builder.manage(std::make_shared<AuthCallbackState>())
      .plugin(shell::single_instance_facility(on_second_instance))
      .plugin(shell::deep_link_facility())
      .plugin(shell::opener_facility())
      .invoke_handler(dispatch_command)
      .setup(setup_app)
      .on_window_event(handle_window_event);

  shell::AppContext context = build_context_on_config_thread();
  auto app = builder.build(std::move(context));
  if (!app) fatal("error while building Quillbox: " + app.error());
  app.value()->run(handle_run_event);
  std::abort();  // run() does not return
}

}  // namespace quillbox
