/*
 * Keeps the relay clock in an atomic function pointer; null stands for
 * std::chrono::steady_clock::now, chosen afresh on each read.
 */
#include "backend/src/relay/relay_clock.h"

#include <atomic>

namespace quillbox::relay {
namespace {

std::atomic<RelayClock> clock_in_use{nullptr};

}  // namespace

RelayClock relay_clock() {
  RelayClock clock = clock_in_use.load(std::memory_order_acquire);
  return clock ? clock : &std::chrono::steady_clock::now;
}

void set_relay_clock(RelayClock clock) { clock_in_use.store(clock, std::memory_order_release); }

}  // namespace quillbox::relay
