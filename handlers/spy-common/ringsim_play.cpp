#include "ringsim_play.h"

#include <time.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "spy_ring.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int comment_blength = 384;   // shorter Xsys blocks hold comments, not events
// The writer sleeps once it is this far ahead of its rate, not after every block: at hundreds of
// MB/s a sleep per block cost more than the copying, on the cores the sort shares. The blocks of
// one step (200 KB at 200 MB/s) fill a small part of the ring.
constexpr double pace_step = 1e-3;
constexpr char block_name[8] = {'X', 'S', 'Y', 'S', 'R', 'I', 'N', 'G'};

int be_word(const char *p)
{
    return (static_cast<unsigned char>(p[0]) << 8) | static_cast<unsigned char>(p[1]);
}

double since(clock_type::time_point t)
{
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

void pause_seconds(double s)
{
    if (s <= 0)
        return;
    auto ns = static_cast<long>(s * 1e9);
    timespec t{ns / 1000000000, ns % 1000000000};
    nanosleep(&t, nullptr);
}

struct player {
    const ringsim_options &o;
    ring_writer w;
    ringsim_result r;
    std::string block;                 // the on-line block being packed
    clock_type::time_point start = clock_type::now();

    explicit player(const ringsim_options &opts) : o(opts) { start_block(); }

    void start_block()
    {
        block.assign(ringsim_head_bytes, '\0');
        block.replace(0, sizeof block_name, block_name, sizeof block_name);
    }

    bool timed_out() const { return o.seconds > 0 && since(start) >= o.seconds; }

    // A waiting writer waits for room, but not for ever on a reader that has gone.
    bool room()
    {
        auto asked = clock_type::now();
        while (o.wait && ring_writer_full(w)) {
            if (since(asked) > o.give_up || timed_out())
                return false;
            pause_seconds(50e-6);
        }
        return true;
    }

    bool flush()
    {
        if (static_cast<int>(block.size()) <= ringsim_head_bytes)
            return true;
        if (!room()) {
            if (!timed_out())
                r.error = "the reader took no block for " + std::to_string(static_cast<int>(o.give_up)) + " s";
            return false;
        }
        if (ring_writer_full(w))
            r.overwritten++;
        ring_writer_put(w, block.data(), static_cast<int>(block.size()));
        r.blocks++;
        r.bytes += block.size();
        start_block();
        if (o.rate_mb > 0) {
            double ahead = static_cast<double>(r.bytes) / (o.rate_mb * 1e6) - since(start);
            if (ahead >= pace_step)
                pause_seconds(ahead);
        }
        return !timed_out();
    }

    bool add(const std::string &events)
    {
        if (block.size() + events.size() > static_cast<size_t>(o.ring_block) && !flush())
            return false;
        block += events;
        return true;
    }

    bool play_file(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            r.error = "cannot read " + path;
            return false;
        }
        std::string disc(static_cast<size_t>(o.disc_block), '\0'), events;
        while (in.read(disc.data(), o.disc_block) || in.gcount() > 0) {
            if (ringsim_events_of(disc.data(), static_cast<int>(in.gcount()), events) && !add(events))
                return false;
        }
        return true;
    }
};

} // namespace

bool ringsim_events_of(const char *block, int n, std::string &out)
{
    if (n < 8)
        return false;
    int blength = be_word(block), first = be_word(block + 2) & 0x3FF;
    int end = (blength < n ? blength : n) & ~1;
    if (blength < comment_blength || (first & 1) || end - first < 4)
        return false;
    out.assign(block + first, static_cast<size_t>(end - first));
    return true;
}

ringsim_result ringsim_play(const ringsim_options &o)
{
    player p(o);
    if (!ring_writer_open(p.w, o.ring, p.r.error))
        return p.r;
    bool going = true;
    for (int pass = 0; going && !p.timed_out() && (o.seconds > 0 || pass < o.passes); pass++) {
        for (const std::string &f : o.files)
            if (!(going = p.play_file(f)))
                break;
        if (going)
            going = p.flush();
    }
    p.r.seconds = since(p.start);
    ring_writer_close(p.w);
    return p.r;
}
