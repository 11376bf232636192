#include "online_progress.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace tarvik {
namespace {

constexpr auto period = std::chrono::milliseconds(500);

std::atomic<long> blocks_now{0}, events_now{0};
std::atomic<uint64_t> bytes_now{0};
std::mutex lock;
std::condition_variable wake;
bool running = false;
std::thread ticker;

struct mark {
    std::chrono::steady_clock::time_point at;
    long blocks = 0, events = 0;
    uint64_t bytes = 0;
};

void print(mark &last, unsigned long long skipped)
{
    mark now{std::chrono::steady_clock::now(), blocks_now.load(), events_now.load(), bytes_now.load()};
    double span = std::chrono::duration<double>(now.at - last.at).count();
    if (span <= 0)
        return;
    std::fprintf(stderr, "\r%ld blocks  %ld events  %.0f blocks/s  %.0f events/s  %.1f MB/s  %llu skipped ",
                 now.blocks, now.events, static_cast<double>(now.blocks - last.blocks) / span,
                 static_cast<double>(now.events - last.events) / span,
                 static_cast<double>(now.bytes - last.bytes) / 1e6 / span, skipped);
    last = now;
}

void run(unsigned long long (*skipped)())
{
    mark last{std::chrono::steady_clock::now(), 0, 0, 0};
    std::unique_lock<std::mutex> hold(lock);
    while (running) {
        if (wake.wait_for(hold, period, [] { return !running; }))
            break;
        print(last, skipped ? skipped() : 0);
    }
}

} // namespace

void progress_start(unsigned long long (*skipped)())
{
    std::lock_guard<std::mutex> hold(lock);
    if (running)
        return;
    running = true;
    ticker = std::thread(run, skipped);
}

void progress_publish(long blocks, long events, uint64_t bytes)
{
    blocks_now.store(blocks, std::memory_order_relaxed);
    events_now.store(events, std::memory_order_relaxed);
    bytes_now.store(bytes, std::memory_order_relaxed);
}

void progress_stop()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!running)
            return;
        running = false;
    }
    wake.notify_all();
    ticker.join();
    std::fputc('\n', stderr);
}

} // namespace tarvik
