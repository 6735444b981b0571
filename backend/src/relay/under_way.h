// The bound on ck_request calls under way. Without a time-out, a silent host and the page's
// polling would pile up one socket per refresh until the process runs out of descriptors. The
// bound frees itself: a call that finds it full ends the call that has heard nothing for the
// longest time, if that is kLongestSilence or more, and takes its place.
#pragma once

#include <chrono>
#include <optional>

namespace quillbox::relay {

inline constexpr int kMaxCallsUnderWay = 64;
inline constexpr char kTooManyUnderWay[] = "HTTP request failed: too many requests under way";
inline constexpr std::chrono::seconds kLongestSilence{60};

// One call's place among those under way, held from the call's start on the relay thread until
// it answers. Movable; the place is given back when the slot is destroyed. Any thread.
class UnderWaySlot {
 public:
  // A place, or none when kMaxCallsUnderWay calls are under way.
  static std::optional<UnderWaySlot> take();
  // How many calls hold a place now.
  static int count();

  UnderWaySlot(UnderWaySlot&& other) noexcept : held_(other.held_) { other.held_ = false; }
  UnderWaySlot& operator=(UnderWaySlot&&) = delete;
  UnderWaySlot(const UnderWaySlot&) = delete;
  ~UnderWaySlot();

 private:
  UnderWaySlot() = default;
  bool held_ = true;
};

}  // namespace quillbox::relay
