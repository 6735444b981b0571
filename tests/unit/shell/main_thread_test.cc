/*
 * Tests GtkMainThread: work posted from other threads runs on the thread that iterates the default
 * GLib main context, with each poster's work kept in its own order. run_or_post runs work at once
 * on that thread, and after close() post refuses work.
 */
#include "shell/gtk/gtk_main_thread.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Posting from many threads: each thread's work runs on the loop's thread, in its order.
TEST(MainThread, PostedWorkRunsOnTheLoopInOrderOfPosting) {
  shell::gtk::GtkMainThread main_thread;
  constexpr int kThreads = 8, kEach = 200;
  std::vector<std::vector<int>> seen(kThreads);
  std::vector<std::thread> posters;
  // The test thread counts as the loop thread because it is the one that later drains the default
  // context.
  const auto loop_thread = std::this_thread::get_id();
  bool all_on_loop = true;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      EXPECT_FALSE(main_thread.is_current());
      for (int i = 0; i < kEach; ++i)
        EXPECT_TRUE(main_thread.post([&, t, i] {
          if (std::this_thread::get_id() != loop_thread) all_on_loop = false;
          seen[t].push_back(i);
        }));
    });
  }
  for (auto& p : posters) p.join();
  // Every poster is joined first, so all work is queued before draining; iterating without
  // blocking until nothing is pending then runs all of it.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_TRUE(all_on_loop);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kEach)) << "thread " << t;
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
}

TEST(MainThread, RunOrPostRunsAtOnceOnTheLoopAndClosedLoopRefusesWork) {
  shell::gtk::GtkMainThread main_thread;
  bool ran = false;
  // On the loop thread run_or_post runs the work before it returns, so ran is already set on the
  // next line.
  EXPECT_TRUE(main_thread.run_or_post([&] { ran = true; }));
  EXPECT_TRUE(ran);
  main_thread.close();
  EXPECT_FALSE(main_thread.post([] { ADD_FAILURE() << "ran after close"; }));
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace
