// A mutex with a poisoned flag: the flag is set when an exception leaves a holder of the lock,
// and is never cleared. Holders see the flag and decide what to do; the lock is always
// released.
#pragma once

#include <exception>
#include <mutex>

namespace quillbox {

template <class T>
class PoisonableMutex {
 public:
  class Guard {
   public:
    explicit Guard(PoisonableMutex& m)
        : m_(m), lock_(m.mu_), exceptions_at_entry_(std::uncaught_exceptions()) {}
    ~Guard() {
      if (std::uncaught_exceptions() > exceptions_at_entry_) m_.poisoned_ = true;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    bool poisoned() const { return m_.poisoned_; }
    T& value() { return m_.value_; }

   private:
    PoisonableMutex& m_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
  };

  Guard lock() { return Guard(*this); }

 private:
  std::mutex mu_;
  bool poisoned_ = false;  // guarded by mu_
  T value_{};              // guarded by mu_
};

}  // namespace quillbox
