/*
 * Counts the calls under way in one process-wide atomic. take reserves a place with a
 * compare-and-swap loop that refuses at kMaxCallsUnderWay, and a held slot's destructor gives the
 * place back.
 */
#include "backend/src/relay/under_way.h"

#include <atomic>

namespace quillbox::relay {
namespace {

std::atomic<int> under_way{0};

}  // namespace

std::optional<UnderWaySlot> UnderWaySlot::take() {
  int now = under_way.load(std::memory_order_relaxed);
  do {
    if (now >= kMaxCallsUnderWay) return std::nullopt;
  } while (!under_way.compare_exchange_weak(now, now + 1, std::memory_order_relaxed));
  return UnderWaySlot();
}

int UnderWaySlot::count() { return under_way.load(std::memory_order_relaxed); }

UnderWaySlot::~UnderWaySlot() {
  // A moved-from slot has held_ cleared, so each place is given back exactly once.
  if (held_) under_way.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace quillbox::relay
