#include "client/rendering/GlThread.hpp"

#include <atomic>
#include <thread>

namespace Kestrelmoor::Client::Rendering {

namespace {

// Written when the context is made current, read from any thread that asks.
std::atomic<std::thread::id> g_glThread{};

} // namespace

void GlThread::Claim()
{
    g_glThread.store(std::this_thread::get_id(), std::memory_order_release);
}

bool GlThread::IsCurrent()
{
    const std::thread::id owner = g_glThread.load(std::memory_order_acquire);
    return owner != std::thread::id() && owner == std::this_thread::get_id();
}

} // namespace Kestrelmoor::Client::Rendering
