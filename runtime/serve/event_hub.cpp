#include "event_hub.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace tarvik::serve {

constexpr size_t kept_updates = 64;

void event_hub::start(int interval_ms)
{
    thread_ = std::thread([this, interval_ms] { run(interval_ms); });
}

void event_hub::stop()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool event_hub::stopping()
{
    std::lock_guard<std::mutex> hold(lock_);
    return stop_;
}

uint64_t event_hub::latest()
{
    std::lock_guard<std::mutex> hold(lock_);
    return latest_;
}

void event_hub::run(int interval_ms)
{
    std::string last_error;
    auto next_poll = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> hold(lock_);
    while (!stop_) {
        hold.unlock();
        auto began = std::chrono::steady_clock::now();
        std::string error;
        std::string update = feed_.poll(error);
        auto took = std::chrono::steady_clock::now() - began;
        if (!error.empty() && error != last_error)
            std::fprintf(stderr, "tarvik: serve: %s\n", error.c_str());
        last_error = error;
        hold.lock();
        if (!update.empty()) {
            kept_.push_back(std::move(update));
            if (kept_.size() > kept_updates)
                kept_.pop_front();
            latest_++;
            changed_.notify_all();
        }
        // a reading that takes long (a large matrix changing all over) waits twice its time, so
        // that the server takes at most a third of a core from the sort
        next_poll = std::max(next_poll + std::chrono::milliseconds(interval_ms),
                             std::chrono::steady_clock::now() + 2 * took);
        changed_.wait_until(hold, next_poll, [this] { return stop_; });
    }
}

std::string event_hub::next(uint64_t &seq, int wait_ms)
{
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, std::chrono::milliseconds(wait_ms), [&] { return stop_ || latest_ > seq; });
    if (latest_ <= seq)
        return {};
    uint64_t oldest = latest_ - kept_.size() + 1;
    if (seq + 1 < oldest) {
        seq = latest_;
        return "event: reset\ndata: {}\n\n";
    }
    std::string out;
    for (uint64_t s = seq + 1; s <= latest_; s++)
        out += "event: update\ndata: " + kept_[s - oldest] + "\n\n";
    seq = latest_;
    return out;
}

} // namespace tarvik::serve
