#pragma once
// Waits go through a function so that tests can run the 2 s and 250 ms rhythms in no time.
#include <chrono>
#include <functional>
#include <thread>

namespace tessel {

using Sleep = std::function<void(std::chrono::milliseconds)>;

inline void real_sleep(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

}  // namespace tessel
