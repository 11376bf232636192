// What `tarvik serve` knows of a sort directory's spectra: where the counts are now (the running
// sort's live file, mapped, else a copy of the saved spectra), each spectrum's total and rate,
// the views pages ask for, and the JSON for scripts. Nothing is copied or compared whole: a
// reading sums only what is asked for.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "json_text.h"
#include "live_spectra.h"
#include "setup_files.h"
#include "spectrum_view.h"

namespace tarvik::serve {

// A spectrum is shown as a grid of nx x ny cells: a 1-D one (and a 3-D one, flat) has ny = 1,
// a symmetric 2-D one is unfolded.
struct fed_spectrum {
    spectrum_def def;
    const unsigned char *data = nullptr;   // in the live mapping or the saved copy
    long nx = 0, ny = 1;
    long long total = 0;
    uint64_t total_seq = 0;            // the summing that last changed total or rate
    double rate = 0;                   // counts per second
    long long rate_total = 0;
    bool rate_started = false;         // the first reading is no rate
    std::chrono::steady_clock::time_point rate_time;
    std::chrono::steady_clock::time_point summed_at;   // with a view of all of it
    long long cell(long x, long y) const;
};

// A channel range (and for a grid, a band of y), whether only non-zero cells are wanted, and
// whether the range is summed onto one axis (0 none, 1 x, 2 y).
struct cell_query {
    long x0 = 0, x1 = -1, y0 = 0, y1 = -1;   // inclusive; -1: to the end
    bool nonzero = false;
    int project = 0;
};

// A view of more bytes of counts than the feed's read_bytes (the example's 4096 x 4096 matrix
// shown whole, 64 MiB) is read in stripes, one each reading, so that a page watching costs the
// sort less of the machine's memory bandwidth. Two stripes keep every bin within two readings of
// the counts: under 200 ms at ten readings a second.
constexpr long view_stripes = 2;

// A view as read: its bins and the spectrum's total at that moment.
struct view_reading {
    view_geometry geometry;
    std::vector<long long> bins;
    long long total = 0;
};

class spectra_feed {
public:
    spectra_feed(std::string dir, long long read_bytes) : dir_(std::move(dir)), read_bytes_(read_bytes) {}

    // Looks at the directory anew; false with `error` when the spectra could not be read.
    // `layouts` counts the times the spectra (or where they come from) changed, whoever looked;
    // `stamp` changes whenever counts may have.
    bool refresh(uint64_t &layouts, uint64_t &stamp, std::string &error);
    // The bins of a view (0 for a spectrum there is none of).
    long view_bins(const view_request &r);
    // Reads a view of a spectrum as it is now; false when there is no such spectrum. A view of
    // more than read_bytes is read a stripe at a time (the turn's), the rest kept from
    // the LAST reading.
    bool read_view(const view_request &r, const view_reading *last, uint64_t turn, view_reading &out);
    // Sums every spectrum (rates too), for the list's counts; true while any has a rate.
    bool sum_totals();
    // Total and rate of the spectra that changed since the summing `since` (moved on to now).
    std::string totals_json(uint64_t &since);
    std::string header_json();

    std::string list_json();
    // False when there is no such spectrum.
    bool spectrum_json(const std::string &name, const cell_query &q, std::string &out);

private:
    bool refresh_locked(bool &layout, uint64_t &stamp, std::string &error);
    bool live_mapping();
    bool read_live(bool &layout);
    bool read_saved(bool &layout, std::string &error);
    void set_total(fed_spectrum &s, long long total, uint64_t seq);
    std::string origin_json() const;
    fed_spectrum *find(const std::string &name);

    std::string dir_;
    long long read_bytes_;
    std::unique_ptr<live_view> live_;
    unsigned long live_inode_ = 0;
    current_spectra saved_;            // the counts when no sort runs
    std::mutex lock_;
    std::vector<fed_spectrum> spectra_;
    std::string origin_ = "none";
    long pid_ = 0;
    uint64_t blocks_ = 0, events_ = 0;
    uint64_t saved_reads_ = 0;
    uint64_t totals_seq_ = 0;
    uint64_t layouts_ = 0;
    std::pair<long long, long long> saved_stamp_{-1, -1};   // of spectra.tvk and the live file
};

} // namespace tarvik::serve
