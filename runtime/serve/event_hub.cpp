#include "event_hub.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace tarvik::serve {
namespace {

using clock = std::chrono::steady_clock;

// The list's totals (every spectrum summed) are read this often while counts move.
constexpr auto totals_interval = std::chrono::seconds(1);
// The reading thread yields to the sort when the machine is busy.
constexpr int reader_niceness = 5;

double thread_cpu_seconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string geometry_json(const view_geometry &g)
{
    return "[" + std::to_string(g.x0) + "," + std::to_string(g.y0) + "," + std::to_string(g.bx) + "," +
           std::to_string(g.by) + "," + std::to_string(g.gx) + "," + std::to_string(g.gy) + "]";
}

void show(stream_state &s, const std::vector<view_request> &views)
{
    std::vector<stream_state::shown> now;
    for (const view_request &r : views) {
        auto same = std::find_if(s.views.begin(), s.views.end(), [&](const auto &v) { return v.request == r; });
        now.push_back(same != s.views.end() ? *same : stream_state::shown{r, nullptr});
    }
    s.views = std::move(now);
}

} // namespace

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

std::shared_ptr<stream_state> event_hub::open(const std::string &id, const std::vector<view_request> &views,
                                              std::string &why)
{
    auto s = std::make_shared<stream_state>();
    s->id = id;
    show(*s, views);
    // a new stream starts from the list the page fetches: it is sent what changes after
    uint64_t stamp;
    std::string error;
    feed_.refresh(s->layout_seen, stamp, error);   // the page fetches the list of this layout
    s->header_sent = feed_.header_json();
    feed_.totals_json(s->totals_since);
    std::lock_guard<std::mutex> hold(lock_);
    if (streams_.size() >= max_streams) {
        why = "too many event streams are open";
        return nullptr;
    }
    if (!id.empty() && std::any_of(streams_.begin(), streams_.end(), [&](const auto &o) { return o->id == id; })) {
        why = "the stream " + id + " is open already";
        return nullptr;
    }
    s->tick_seen = tick_;
    streams_.push_back(s);
    views_asked_ = true;
    changed_.notify_all();
    return s;
}

void event_hub::close(const std::shared_ptr<stream_state> &s)
{
    std::lock_guard<std::mutex> hold(lock_);
    streams_.erase(std::remove(streams_.begin(), streams_.end(), s), streams_.end());
}

bool event_hub::set_views(const std::string &id, const std::vector<view_request> &views)
{
    std::lock_guard<std::mutex> hold(lock_);
    auto it = std::find_if(streams_.begin(), streams_.end(), [&](const auto &o) { return o->id == id; });
    if (id.empty() || it == streams_.end())
        return false;
    show(**it, views);
    views_asked_ = true;
    changed_.notify_all();
    return true;
}

// Reads the views wanted: again when the counts moved, else only those not read yet. True when
// any changed.
bool event_hub::read_views(const std::vector<view_request> &wanted, bool moved)
{
    std::vector<std::shared_ptr<const published_view>> now;
    bool changed = false;
    for (const view_request &r : wanted) {
        auto old = std::find_if(views_.begin(), views_.end(), [&](const auto &v) { return v->request == r; });
        if (old != views_.end() && !moved) {
            now.push_back(*old);
            continue;
        }
        auto v = std::make_shared<published_view>();
        v->request = r;
        if (!feed_.read_view(r, old != views_.end() ? &(*old)->reading : nullptr, turn_, v->reading))
            continue;
        if (old != views_.end() && (*old)->reading.geometry == v->reading.geometry &&
            (*old)->reading.bins == v->reading.bins && (*old)->reading.total == v->reading.total) {
            now.push_back(*old);
            continue;
        }
        now.push_back(v);
        changed = true;
    }
    turn_++;
    std::lock_guard<std::mutex> hold(lock_);
    views_ = std::move(now);
    return changed;
}

void event_hub::run(int interval_ms)
{
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), reader_niceness);
    std::string last_error;
    uint64_t last_stamp = 0;
    bool rates_running = false;
    uint64_t read_layouts = 0;
    long owed = 0;   // readings still to make since the counts last moved
    auto next_poll = clock::now(), last_totals = clock::now() - totals_interval;
    std::unique_lock<std::mutex> hold(lock_);
    while (!stop_) {
        if (streams_.empty()) {   // nobody watches: nothing is read
            changed_.wait(hold, [this] { return stop_ || !streams_.empty(); });
            continue;
        }
        // while every stream is still sending the last reading (a slow link), none is made
        if (!views_asked_ && std::none_of(streams_.begin(), streams_.end(),
                                          [this](const auto &s) { return s->tick_seen >= tick_; })) {
            next_poll = clock::now() + std::chrono::milliseconds(interval_ms);
            changed_.wait_until(hold, next_poll, [this] { return stop_ || views_asked_; });
            continue;
        }
        std::vector<view_request> wanted;
        for (const auto &s : streams_)
            for (const auto &v : s->views)
                if (std::find(wanted.begin(), wanted.end(), v.request) == wanted.end())
                    wanted.push_back(v.request);
        bool asked = views_asked_;   // a stream may want a view read already: it is told at once
        views_asked_ = false;
        hold.unlock();
        double cpu_began = thread_cpu_seconds();
        uint64_t stamp = 0, layouts = 0;
        std::string error;
        bool ok = feed_.refresh(layouts, stamp, error);
        bool layout = ok && layouts != read_layouts;   // whether this thread or a request saw it
        read_layouts = ok ? layouts : read_layouts;
        if (!error.empty() && error != last_error)
            std::fprintf(stderr, "tarvik: serve: %s\n", error.c_str());
        last_error = error;
        // after the counts move, every stripe of a large view is read, and once more: the counts of
        // a block can land after its counts are published; while readings find changes, a round more
        if (ok && (layout || stamp != last_stamp))
            owed = view_stripes + 1;
        last_stamp = stamp;
        bool moved = ok && owed > 0;
        owed -= moved ? 1 : 0;
        bool changed = ok && read_views(wanted, moved || layout);
        if (ok && (layout || ((moved || rates_running) && clock::now() - last_totals >= totals_interval))) {
            rates_running = feed_.sum_totals();
            last_totals = clock::now();
            changed = true;
        }
        if (changed && !layout)
            owed = std::max(owed, view_stripes);
        auto took = std::chrono::duration<double>(thread_cpu_seconds() - cpu_began);
        hold.lock();
        layouts_ = read_layouts;
        if (changed || layout || moved || asked) {
            tick_++;
            changed_.notify_all();
        }
        // a reading that takes long (a large view of a busy sort) waits twice its processor time,
        // so that the server takes at most a third of a core from the sort; its time on the clock
        // would count the other work of a busy machine too
        auto wait = std::chrono::duration_cast<clock::duration>(2 * took);
        next_poll = std::max(next_poll + std::chrono::milliseconds(interval_ms), clock::now() + wait);
        changed_.wait_until(hold, next_poll, [this] { return stop_ || views_asked_; });
    }
}

// The views of the stream that changed since it was last sent them: a view seen for the first
// time (or with new bins) goes whole, "full", else as the delta from what the stream has.
std::string event_hub::views_json(stream_state &s)
{
    std::string out;
    for (size_t i = 0; i < s.views.size(); i++) {
        stream_state::shown &v = s.views[i];
        auto p = std::find_if(views_.begin(), views_.end(), [&](const auto &o) { return o->request == v.request; });
        if (p == views_.end() || *p == v.sent)
            continue;
        const view_reading &r = (*p)->reading;
        bool full = !v.sent || !(v.sent->reading.geometry == r.geometry);
        std::string delta = full ? encode_delta(std::vector<long long>(r.bins.size(), 0), r.bins)
                                 : encode_delta(v.sent->reading.bins, r.bins);
        v.sent = *p;
        out += (out.empty() ? "{" : ",{") + std::string("\"index\":") + std::to_string(i) +
               ",\"name\":" + json_string(v.request.name) + ",\"view\":" + geometry_json(r.geometry) +
               ",\"full\":" + (full ? "true" : "false") + ",\"total\":" + std::to_string(r.total) +
               ",\"delta\":\"" + delta + "\"}";
    }
    return out;
}

std::string event_hub::message_for(stream_state &s)
{
    bool layout = s.layout_seen < layouts_;
    s.layout_seen = std::max(s.layout_seen, layouts_);
    if (layout)   // the page fetches the list anew and is sent its views whole
        for (auto &v : s.views)
            v.sent = nullptr;
    std::string header = feed_.header_json(), totals = feed_.totals_json(s.totals_since), views = views_json(s);
    if (!layout && header == s.header_sent && totals.empty() && views.empty())
        return {};
    s.header_sent = header;
    return "event: update\ndata: {\"seq\":" + std::to_string(tick_) + "," + header + ",\"layout\":" +
           (layout ? "true" : "false") + ",\"spectra\":[" + totals + "],\"views\":[" + views + "]}\n\n";
}

std::string event_hub::next(stream_state &s, int wait_ms)
{
    auto until = clock::now() + std::chrono::milliseconds(wait_ms);
    std::unique_lock<std::mutex> hold(lock_);
    while (!stop_) {
        if (!changed_.wait_until(hold, until, [&] { return stop_ || tick_ > s.tick_seen; }))
            return {};
        if (stop_)
            break;
        s.tick_seen = tick_;
        std::string text = message_for(s);
        if (!text.empty())
            return text;
    }
    return {};
}

} // namespace tarvik::serve
