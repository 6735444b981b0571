// The asynchronous run time: a pool of worker threads for tasks, started on first use, that
// grows by one worker whenever a task finds none idle (workers are kept, never ended), and a
// blocking pool for work that waits (one thread per piece of blocking work). Tasks are never
// cancelled; handles are not kept. Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/result.h"

namespace shell {

class Runtime {
 public:
  virtual ~Runtime() = default;

  // Runs `task` on a worker thread. An exception escaping the task ends the task only.
  virtual void spawn(std::function<void()> task) = 0;

  // Runs `work` on a thread of the blocking pool, then `then` on a worker with its outcome:
  // the text `work` yielded, or a failure with the run time's description when `work` ended
  // abnormally (an exception) or could not be started. The caller does not wait.
  virtual void spawn_blocking(std::function<std::string()> work,
                              std::function<void(Result<std::string>)> then) = 0;
};

// The process-wide run time, created on first use.
Runtime& shared_runtime();

// A run time of its own (for tests). Its workers stay after it goes, idle.
std::unique_ptr<Runtime> make_thread_pool_runtime();

}  // namespace shell
