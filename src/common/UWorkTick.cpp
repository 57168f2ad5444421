#include "UWorkTick.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;
constexpr auto kInterval = std::chrono::milliseconds(100);

std::atomic<TWorkTickHandler> g_handler = nullptr;
std::atomic<std::thread::id> g_thread;
TClock::time_point g_last; // used on the handler's thread only

} // namespace

void SetWorkTickHandler(TWorkTickHandler handler) {
    g_thread = std::this_thread::get_id();
    g_last = TClock::now();
    g_handler = handler;
}

void WorkTick() {
    const TWorkTickHandler handler = g_handler.load(std::memory_order_relaxed);
    if (!handler || g_thread.load(std::memory_order_relaxed) != std::this_thread::get_id())
        return;
    const auto now = TClock::now();
    if (now - g_last < kInterval)
        return;
    handler();
    // Counted from the end of the call, so that a slow handler leaves the
    // work most of the time.
    g_last = TClock::now();
}
