// MainThread on the GLib main context of the process.
#pragma once

#include <atomic>
#include <thread>

#include "shell/main_thread.h"

namespace shell::gtk {

class GtkMainThread : public MainThread {
 public:
  // Must be constructed on the main thread.
  GtkMainThread() : owner_(std::this_thread::get_id()) {}
  bool is_current() const override { return std::this_thread::get_id() == owner_; }
  bool post(std::function<void()> work) override;
  // After this, post() refuses work: the loop is winding down.
  void close() { accepting_ = false; }

 private:
  std::thread::id owner_;
  std::atomic<bool> accepting_{true};
};

}  // namespace shell::gtk
