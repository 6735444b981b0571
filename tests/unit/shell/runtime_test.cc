#include "shell/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(Runtime, BlockingWorkDoesNotHoldUpTasks) {
  shell::Runtime& rt = shell::shared_runtime();
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  std::promise<shell::Result<std::string>> blocked_outcome;
  // Far more blocking waits than workers: tasks must still run while they wait.
  constexpr int kWaits = 32;
  std::atomic<int> finished{0};
  for (int i = 0; i < kWaits; ++i) {
    rt.spawn_blocking(
        [&] {
          std::unique_lock<std::mutex> lock(mu);
          cv.wait(lock, [&] { return release; });
          return std::string("token");
        },
        [&](shell::Result<std::string> r) {
          EXPECT_TRUE(r.ok());
          ++finished;
        });
  }
  std::promise<void> ran;
  rt.spawn([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);
  {
    std::lock_guard<std::mutex> lock(mu);
    release = true;
  }
  cv.notify_all();
  for (int i = 0; i < 500 && finished < kWaits; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(finished.load(), kWaits);
}

// Tasks that wait (a relay call that gets no answer) must not hold up a later task, however
// many there are.
TEST(Runtime, TasksThatWaitDoNotHoldUpALaterOne) {
  auto rt = shell::make_thread_pool_runtime();
  // Shared with the tasks: the last of them may still be unlocking after the test has seen it
  // finish.
  struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> finished{0};
  };
  auto gate = std::make_shared<Gate>();
  constexpr int kWaiting = 64;
  for (int i = 0; i < kWaiting; ++i) {
    rt->spawn([gate] {
      std::unique_lock<std::mutex> lock(gate->mu);
      gate->cv.wait(lock, [&] { return gate->release; });
      ++gate->finished;
    });
  }
  std::promise<void> ran;
  rt->spawn([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);
  {
    std::lock_guard<std::mutex> lock(gate->mu);
    gate->release = true;
  }
  gate->cv.notify_all();
  for (int i = 0; i < 500 && gate->finished < kWaiting; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(gate->finished.load(), kWaiting);
}

// One task at a time, as a quiet program runs them, needs one worker, not one per task.
TEST(Runtime, TasksOneAfterAnotherShareOneWorker) {
  auto rt = shell::make_thread_pool_runtime();
  std::set<std::thread::id> seen;
  for (int i = 0; i < 50; ++i) {
    std::promise<std::thread::id> id;
    rt->spawn([&] { id.set_value(std::this_thread::get_id()); });
    auto f = id.get_future();
    ASSERT_EQ(f.wait_for(5s), std::future_status::ready) << "task " << i;
    seen.insert(f.get());
    // The worker marks itself idle just after the task; a spawn in between adds one worker.
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_LT(seen.size(), 10u);
}

TEST(Runtime, BlockingWorkThatThrowsReportsAFailure) {
  std::promise<shell::Result<std::string>> outcome;
  shell::shared_runtime().spawn_blocking(
      []() -> std::string { throw std::runtime_error("boom"); },
      [&](shell::Result<std::string> r) { outcome.set_value(std::move(r)); });
  auto f = outcome.get_future();
  ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
  auto r = f.get();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "task failed: boom");
}

TEST(Runtime, ATaskThatThrowsEndsAloneAndWorkersGoOn) {
  shell::Runtime& rt = shell::shared_runtime();
  for (int i = 0; i < 16; ++i) rt.spawn([] { throw std::runtime_error("task fault"); });
  std::promise<void> ran;
  rt.spawn([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);
}

}  // namespace
