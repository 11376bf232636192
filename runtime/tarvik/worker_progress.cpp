/*
 * A background thread adds up the block and event counts held in each worker directory's live file
 * and keeps rewriting one progress line on standard error. start_worker_progress sets the running
 * flag under the mutex and hands the thread its own copy of the directories. The thread takes a
 * first reading, then every half second takes another and prints rates against the one before.
 * stop_worker_progress clears the flag, wakes the thread and joins it; the thread's last line
 * measures rates from its first reading, and stop then ends the line. A repeated start or stop
 * does nothing.
 */
#include "worker_progress.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "live_spectra.h"

namespace tarvik {
namespace {

constexpr auto period = std::chrono::milliseconds(500);

std::mutex lock;
std::condition_variable wake;
// Guarded by lock, and read by the thread's wait predicate; ticker is joined only by the stop that
// clears this flag.
bool running = false;
std::thread ticker;

struct totals {
    uint64_t blocks = 0, events = 0;
    std::chrono::steady_clock::time_point at;
};

// A worker's live file appears once it holds its directory; each is opened when it does.
totals read_all(const std::vector<std::string> &dirs, std::vector<std::unique_ptr<live_view>> &views)
{
    totals t;
    t.at = std::chrono::steady_clock::now();
    for (size_t i = 0; i < dirs.size(); i++) {
        std::string why;
        // A directory whose live file does not open yet adds nothing and stays null, so the next
        // reading tries again.
        if (!views[i]) {
            auto v = std::make_unique<live_view>();
            if (!v->open(dirs[i] + "/" + live_file_name, why))
                continue;
            views[i] = std::move(v);
        }
        t.blocks += views[i]->blocks();
        t.events += views[i]->events();
    }
    return t;
}

void print(const totals &now, const totals &last, size_t workers)
{
    double span = std::chrono::duration<double>(now.at - last.at).count();
    // No time between readings, as when stop follows start at once, would divide by zero; the line
    // is then skipped.
    if (span <= 0)
        return;
    std::fprintf(stderr, "\r%llu blocks  %llu events  %.0f blocks/s  %.0f events/s  by %zu sorters ",
                 static_cast<unsigned long long>(now.blocks), static_cast<unsigned long long>(now.events),
                 static_cast<double>(now.blocks - last.blocks) / span,
                 static_cast<double>(now.events - last.events) / span, workers);
}

void run(std::vector<std::string> dirs)
{
    std::vector<std::unique_ptr<live_view>> views(dirs.size());
    totals first = read_all(dirs, views), last = first;
    // The lock is held while reading and printing and released only inside wait_for, so start and
    // stop wait for a print in progress.
    std::unique_lock<std::mutex> hold(lock);
    while (running) {
        // True only when stop has cleared running; a timeout returns false and the loop takes a
        // new reading.
        if (wake.wait_for(hold, period, [] { return !running; }))
            break;
        totals now = read_all(dirs, views);
        print(now, last, dirs.size());
        last = now;
    }
    // the last line has the totals, and the rates of the whole sort
    print(read_all(dirs, views), first, dirs.size());
}

} // namespace

void start_worker_progress(const std::vector<std::string> &worker_dirs)
{
    std::lock_guard<std::mutex> hold(lock);
    if (running)
        return;
    running = true;
    ticker = std::thread(run, worker_dirs);
}

void stop_worker_progress()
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
