// What `tarvik serve` knows of a sort directory's spectra: the counts as last read (from the
// running sort's live file, else the saved spectra), each spectrum's version, total and rate, and
// the tiles that changed at each reading, as JSON for the page and for scripts.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "live_spectra.h"
#include "setup_files.h"

namespace tarvik::serve {

// A spectrum is shown as a grid of nx x ny cells: a 1-D one (and a 3-D one, flat) has ny = 1,
// a symmetric 2-D one is unfolded.
struct fed_spectrum {
    spectrum_def def;
    std::vector<unsigned char> data;   // as stored
    long nx = 0, ny = 1;
    uint64_t version = 0;
    long long total = 0;
    double rate = 0;                   // counts per second
    long long rate_total = 0;
    bool rate_started = false;         // the first reading is no rate
    std::chrono::steady_clock::time_point rate_time;
    long long cell(long x, long y) const;
};

// A channel range (and for a grid, a band of y) and whether only non-zero cells are wanted.
struct cell_query {
    long x0 = 0, x1 = -1, y0 = 0, y1 = -1;   // inclusive; -1: to the end
    bool nonzero = false;
};

class spectra_feed {
public:
    explicit spectra_feed(std::string dir) : dir_(std::move(dir)) {}

    // Reads the counts as they are now. Returns the JSON of what changed since the last reading
    // (empty when nothing did); `error` says why the spectra could not be read.
    std::string poll(std::string &error);

    std::string list_json();
    // False when there is no such spectrum.
    bool spectrum_json(const std::string &name, const cell_query &q, std::string &out);
    uint64_t events();

private:
    bool live_mapping();
    bool read_live(bool &layout, std::string &error);
    bool read_saved(bool &layout, std::string &error);
    std::string take(fed_spectrum &s, const spectrum_def &def, const unsigned char *data);
    void update_rate(fed_spectrum &s);
    std::string origin_json() const;
    fed_spectrum *find(const std::string &name);

    std::string dir_;
    std::unique_ptr<live_view> live_;
    unsigned long live_inode_ = 0;
    std::mutex lock_;
    std::vector<fed_spectrum> spectra_;
    std::string origin_ = "none";
    long pid_ = 0;
    uint64_t blocks_ = 0, events_ = 0, sequence_ = 0;
    bool compared_changed_ = true;
    std::pair<long long, long long> saved_stamp_{-1, -1};   // of spectra.tvk and the live file
    std::vector<std::string> pending_;   // per-spectrum changes of the current poll
};

std::string json_string(const std::string &s);

} // namespace tarvik::serve
