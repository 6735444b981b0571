// The clock by which the relay thread measures how long a call under way has heard nothing.
#pragma once

#include <chrono>

namespace quillbox::relay {

using RelayClock = std::chrono::steady_clock::time_point (*)();

// The clock in use: std::chrono::steady_clock::now unless a test set another. Any thread.
RelayClock relay_clock();
// For tests: `clock` from now on; nullptr restores the steady clock. Any thread.
void set_relay_clock(RelayClock clock);

}  // namespace quillbox::relay
