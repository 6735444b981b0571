// Posting work to the main thread, where the event loop, GTK and WebKit live.
#pragma once

#include <functional>

namespace shell {

class MainThread {
 public:
  virtual ~MainThread() = default;
  virtual bool is_current() const = 0;
  // Queues `work` for the main loop, in order of posting; false when the loop takes no more
  // work (it has ended). Never blocks.
  virtual bool post(std::function<void()> work) = 0;
  // Runs `work` now when called on the main thread, else posts it.
  bool run_or_post(std::function<void()> work) {
    if (is_current()) {
      work();
      return true;
    }
    return post(std::move(work));
  }
};

}  // namespace shell
