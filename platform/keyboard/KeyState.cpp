/*
 * Keeps one atomic held flag per key code, so a writer and pollers on different threads share them
 * without a lock.
 */
#include "keyboard/KeyState.h"

#include <atomic>

namespace Platform {

namespace {

constexpr int kKeyCount = 256;

std::atomic<bool> held[kKeyCount];

} // namespace

bool isKeyDown(int code)
{
    return code >= 0 && code < kKeyCount && held[code].load(std::memory_order_relaxed);
}

void setKeyDown(int code, bool down)
{
    if (code >= 0 && code < kKeyCount) {
        held[code].store(down, std::memory_order_relaxed);
    }
}

} // namespace Platform
