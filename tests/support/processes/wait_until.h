// Waits for what a test can only look at from outside (a window's state, a process's
// file): the condition is asked again every 10 ms until it holds or the time is up.
#pragma once

#include <chrono>
#include <thread>

// True as soon as the condition holds, false once the timeout has passed without it.
template <typename Condition>
bool WaitUntil(Condition&& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
