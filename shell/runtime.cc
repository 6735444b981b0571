// Worker pool of fixed size, started on first use; blocking work gets a detached thread of its
// own, so a wait of minutes never occupies a worker.
#include "shell/runtime.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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

class ThreadPoolRuntime : public Runtime {
 public:
  explicit ThreadPoolRuntime(unsigned workers) {
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work_loop(); });
  }
  // The pool lives until the process ends; its threads are never joined.
  ~ThreadPoolRuntime() override {
    for (auto& t : threads_) t.detach();
  }

  void spawn(std::function<void()> task) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      queue_.push_back(std::move(task));
    }
    cv_.notify_one();
  }

  void spawn_blocking(std::function<std::string()> work,
                      std::function<void(Result<std::string>)> then) override {
    auto shared_then = std::make_shared<std::function<void(Result<std::string>)>>(std::move(then));
    try {
      std::thread([this, work = std::move(work), shared_then]() mutable {
        Result<std::string> outcome = fail("task failed: not run");
        try {
          outcome = work();
        } catch (...) {
          outcome = fail(describe(std::current_exception()));
        }
        spawn([shared_then, outcome = std::move(outcome)]() mutable {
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
  void work_loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [this] { return !queue_.empty(); });
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      try {
        task();
      } catch (...) {
        // A failed task ends alone; whatever it owned (its reply) is released by unwinding.
      }
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
};

}  // namespace

Runtime& shared_runtime() {
  static ThreadPoolRuntime* runtime =
      new ThreadPoolRuntime(std::max(2u, std::thread::hardware_concurrency()));
  return *runtime;
}

}  // namespace shell
