// The updates `tarvik serve` pushes. Each event stream (a page) says which views it shows; while
// any stream is open, a thread reads those views ten times a second when the sort's counts move
// (and the list's totals once a second), and each stream is sent what changed in its own views
// since it was last sent them. With no stream open nothing is read at all.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "spectra_feed.h"
#include "spectrum_view.h"

namespace tarvik::serve {

// Most streams open at once: each holds a server thread while it is open.
constexpr size_t max_streams = 48;
// Most views of one stream: more panels than a screen holds.
constexpr size_t max_stream_views = 32;
// Most bins of one stream's views together: four views at the largest full resolution, so that
// a stream holds at most some 64 MB of counts.
constexpr long max_stream_bins = 4 * max_view_side * max_view_side;

// A view as last read, shared by the streams that show it; a new reading is a new one.
struct published_view {
    view_request request;
    view_reading reading;
};

// One open stream: what it shows and what it was last sent of each view.
struct stream_state {
    struct shown {
        view_request request;
        std::shared_ptr<const published_view> sent;   // the reading last sent; null: none yet
    };
    std::string id;
    std::vector<shown> views;
    uint64_t tick_seen = 0, totals_since = 0;
    uint64_t layout_seen = 0;   // the feed's layouts the page knows of
    std::string header_sent;
};

class event_hub {
public:
    explicit event_hub(spectra_feed &feed) : feed_(feed) {}
    ~event_hub() { stop(); }

    void start(int interval_ms);
    void stop();

    // A stream with an id (empty: its views never change) and its first views; null with the
    // reason when the id is taken or too many streams are open.
    std::shared_ptr<stream_state> open(const std::string &id, const std::vector<view_request> &views, std::string &why);
    void close(const std::shared_ptr<stream_state> &s);
    // Replaces what the stream ID shows; false when there is no such stream.
    bool set_views(const std::string &id, const std::vector<view_request> &views);

    // Waits (at most `wait_ms`) for news for the stream and returns them as an SSE message,
    // empty when none came.
    std::string next(stream_state &s, int wait_ms);
    bool stopping();

private:
    void run(int interval_ms);
    bool read_views(const std::vector<view_request> &wanted, bool moved);
    std::string message_for(stream_state &s);
    std::string views_json(stream_state &s);

    spectra_feed &feed_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<stream_state>> streams_;
    std::vector<std::shared_ptr<const published_view>> views_;
    uint64_t tick_ = 0;
    uint64_t layouts_ = 0;   // the feed's layouts as of the last reading
    uint64_t turn_ = 0;   // readings made: which stripe of a large view is read
    bool views_asked_ = false;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace tarvik::serve
