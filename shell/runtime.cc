// Worker pool that grows on demand, started on first use: a task that finds no idle worker
// gets a new one, so tasks that wait never hold up later ones, and a quiet program keeps only
// the few threads its busiest moment needed. Blocking work gets a detached thread of its own,
// so a wait of minutes never occupies a worker.
#include "shell/runtime.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace shell {
namespace {

std::string describe(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return std::string("task failed: ") + ex.what();
  } catch (...) {
    return "task failed: unknown error";
  }
}

// Shared by the pool and its detached workers, so that workers outlive a pool that goes.
struct PoolState {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::function<void()>> queue;  // guarded by mu
  std::size_t idle = 0;                     // workers waiting for a task; guarded by mu
};

void work_loop(std::shared_ptr<PoolState> state) {
  std::unique_lock<std::mutex> lock(state->mu);
  for (;;) {
    ++state->idle;
    state->cv.wait(lock, [&] { return !state->queue.empty(); });
    --state->idle;
    std::function<void()> task = std::move(state->queue.front());
    state->queue.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
      // A failed task ends alone; whatever it owned (its reply) is released by unwinding.
    }
    task = nullptr;  // its captures end outside the lock: their ends may spawn tasks
    lock.lock();
  }
}

void enqueue(const std::shared_ptr<PoolState>& state, std::function<void()> task) {
  bool grow = false;
  {
    std::lock_guard<std::mutex> lock(state->mu);
    state->queue.push_back(std::move(task));
    // Every queued task needs a waiting worker of its own; otherwise one more starts.
    grow = state->queue.size() > state->idle;
  }
  if (grow) {
    try {
      std::thread(work_loop, state).detach();
    } catch (const std::system_error&) {
      // No thread to be had: the task waits for a worker that is busy now, if any.
    }
  }
  state->cv.notify_one();
}

class ThreadPoolRuntime : public Runtime {
 public:
  void spawn(std::function<void()> task) override { enqueue(state_, std::move(task)); }

  void spawn_blocking(std::function<std::string()> work,
                      std::function<void(Result<std::string>)> then) override {
    auto shared_then = std::make_shared<std::function<void(Result<std::string>)>>(std::move(then));
    try {
      std::thread([state = state_, work = std::move(work), shared_then]() mutable {
        Result<std::string> outcome = fail("task failed: not run");
        try {
          outcome = work();
        } catch (...) {
          outcome = fail(describe(std::current_exception()));
        }
        enqueue(state, [shared_then, outcome = std::move(outcome)]() mutable {
          (*shared_then)(std::move(outcome));
        });
      }).detach();
    } catch (const std::system_error& e) {
      spawn([shared_then, message = std::string("task failed: cannot start thread: ") + e.what()] {
        (*shared_then)(fail(message));
      });
    }
  }

 private:
  std::shared_ptr<PoolState> state_ = std::make_shared<PoolState>();
};

}  // namespace

std::unique_ptr<Runtime> make_thread_pool_runtime() {
  return std::make_unique<ThreadPoolRuntime>();
}

Runtime& shared_runtime() {
  // Never destroyed: detached workers and blocking threads may still reach it at exit.
  static Runtime* runtime = make_thread_pool_runtime().release();
  return *runtime;
}

}  // namespace shell
