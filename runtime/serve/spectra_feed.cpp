/*
 * Keeps one table of spectra, read either from the mapped live file of a running sort or from the
 * saved files, and answers list, cell, view and total requests from it under one mutex. Each
 * public reader that refreshes tries read_live first and falls back to read_saved. Either one
 * rebuilds the table only when names, shapes or sizes differ or the origin changed, and that
 * rebuild is counted as a new layout. The data pointers of the spectra point into the live mapping
 * or into saved_, so they are reset on every successful read. Totals and rates pass through
 * set_total with a rising sequence number, which lets totals_json send only what changed since a
 * caller's last sequence.
 */
#include "spectra_feed.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "live_spectra.h"
#include "spectra_file.h"

namespace tarvik::serve {
namespace {

using clock = std::chrono::steady_clock;

// Type 1 is a full 2-D grid, x-major: x=3, y=5 with ny=10 gives 35. Type 2 stores one triangle, so
// (x, y) and (y, x) share a cell: x=2, y=4 gives a=4, b=2 and 4*5/2+2 = 12. Any other type uses x
// alone.
size_t cell_index(const spectrum_def &d, long ny, long x, long y)
{
    if (d.type == 1)
        return static_cast<size_t>(x) * ny + y;
    if (d.type == 2) {
        long a = std::max(x, y), b = std::min(x, y);
        return static_cast<size_t>(a) * (a + 1) / 2 + b;
    }
    return static_cast<size_t>(x);
}

void grid_of(fed_spectrum &s)
{
    const spectrum_def &d = s.def;
    if (d.type == 1 || d.type == 2) {
        s.nx = d.chans[0];
        s.ny = d.chans[1];
    } else {
        // For 1-D spectra the channel count comes from the stored bytes: space 4096 at precision 4
        // gives 1024 channels. A precision of 0 or less gives no channels.
        s.nx = d.precision > 0 ? static_cast<long>(d.space / d.precision) : 0;
        s.ny = 1;
    }
}

template <class T> long long sum_of(const unsigned char *p, size_t n)
{
    long long sum = 0;
    for (size_t i = 0; i < n; i++) {
        T v;
        // memcpy reads each value without assuming that p is aligned for T.
        std::memcpy(&v, p + i * sizeof(T), sizeof v);
        sum += v;
    }
    return sum;
}

long long total_of(const spectrum_def &d, const unsigned char *p)
{
    size_t n = d.precision > 0 ? static_cast<size_t>(d.space / d.precision) : 0;
    if (!p)
        return 0;
    // Precisions 1 and 2 are summed as unsigned bytes and shorts; any other precision is summed as
    // signed 32-bit values.
    if (d.precision == 1)
        return sum_of<uint8_t>(p, n);
    if (d.precision == 2)
        return sum_of<uint16_t>(p, n);
    return sum_of<int32_t>(p, n);
}

std::string number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// The layout is the same only when every spectrum, in order, keeps its name, shape and byte size;
// a reordering counts as new.
bool same_layout(const std::vector<fed_spectrum> &have, const std::vector<const spectrum_def *> &defs)
{
    if (have.size() != defs.size())
        return false;
    for (size_t i = 0; i < defs.size(); i++)
        if (have[i].def.name != defs[i]->name || !have[i].def.same_shape(*defs[i]) ||
            have[i].def.space != defs[i]->space)
            return false;
    return true;
}

std::vector<fed_spectrum> new_layout(const std::vector<const spectrum_def *> &defs)
{
    std::vector<fed_spectrum> out(defs.size());
    for (size_t i = 0; i < defs.size(); i++) {
        out[i].def = *defs[i];
        out[i].rate_time = clock::now();
        grid_of(out[i]);
    }
    return out;
}

long long stamp_of(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return 0;
    // Size and inode are mixed into the modification time, so a replacement with the same time but
    // another size or inode still gives a new stamp.
    return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec + st.st_size * 7919LL + st.st_ino;
}

} // namespace

long long fed_spectrum::cell(long x, long y) const
{
    // A spectrum without data reads as 0 in every cell.
    return data ? channel_value(def.precision, data, cell_index(def, ny, x, y)) : 0;
}

// The live file of the sort holding the directory, mapped once while it is the same file: a new
// mapping at every reading would take a fault for every page of the spectra each time.
bool spectra_feed::live_mapping()
{
    struct stat st;
    std::string path = dir_ + "/" + live_file_name, e;
    if (stat(path.c_str(), &st) != 0) {
        live_.reset();
        return false;
    }
    // Maps the file anew only when nothing is mapped or the inode changed.
    if (!live_ || st.st_ino != live_inode_) {
        live_ = std::make_unique<live_view>();
        live_inode_ = st.st_ino;
        if (!live_->open(path, e)) {
            live_.reset();
            return false;
        }
    }
    // The mapping is kept only while the live file reports a running sort and the directory lock
    // is held by that same pid. Otherwise it is dropped, and read_saved takes over.
    if (live_->state() == live_running && directory_lock_holder(dir_) == live_->pid())
        return true;
    live_.reset();   // mapped anew next time: a new file may have the old one's inode number
    return false;
}

// The counts of a sort counting now, straight from its mapped live file.
bool spectra_feed::read_live(bool &layout)
{
    if (!live_mapping())
        return false;
    const live_view &v = *live_;
    std::vector<const spectrum_def *> defs;
    for (const live_spectrum &s : v.spectra())
        defs.push_back(&s.def);
    // It is also a new layout when the previous table came from saved files or from a sort with
    // another pid, even if the shapes match.
    layout = !same_layout(spectra_, defs) || origin_ != "running_sort" || pid_ != v.pid();
    if (layout)
        spectra_ = new_layout(defs);
    for (size_t i = 0; i < spectra_.size(); i++)
        spectra_[i].data = v.spectra()[i].data;
    origin_ = "running_sort";
    pid_ = v.pid();
    blocks_ = v.blocks();
    events_ = v.events();
    // Dropping the saved stamp and counts means the next read_saved compares against no earlier
    // stamp and reads the files afresh.
    saved_stamp_ = {-1, -1};
    saved_ = {};
    return true;
}

// The saved spectra (or those of a sort that ended without saving), read again only when the
// files change.
bool spectra_feed::read_saved(bool &layout, std::string &error)
{
    std::pair<long long, long long> stamp{stamp_of(dir_ + "/spectra.tvk"), stamp_of(dir_ + "/" + live_file_name)};
    // Nothing is reread while both stamps are unchanged and the table did not just come from a
    // running sort; the current table stands.
    if (stamp == saved_stamp_ && origin_ != "running_sort")
        return true;
    current_spectra now;
    if (!read_current_spectra(dir_, now, error))
        return false;
    saved_ = std::move(now);
    saved_stamp_ = stamp;
    saved_reads_++;
    std::vector<const spectrum_def *> defs;
    for (const stored_spectrum &s : saved_.spectra)
        defs.push_back(&s.def);
    // Switching from a running sort, or away from the origin "none", is also counted as a new
    // layout.
    layout = !same_layout(spectra_, defs) || origin_ == "running_sort" || origin_ == "none";
    if (layout)
        spectra_ = new_layout(defs);
    // saved_ owns these counts and spectra_ only points into them, which is why saved_ is replaced
    // just before the pointers are reset.
    for (size_t i = 0; i < spectra_.size(); i++)
        spectra_[i].data = saved_.spectra[i].data.data();
    origin_ = saved_.origin == spectra_origin::saved ? "saved" : "ended_sort";
    pid_ = saved_.pid;
    blocks_ = saved_.blocks;
    events_ = saved_.events;
    return true;
}

bool spectra_feed::refresh_locked(bool &layout, uint64_t &stamp, std::string &error)
{
    layout = false;
    error.clear();
    if (!read_live(layout) && !read_saved(layout, error))
        return false;
    layouts_ += layout ? 1 : 0;
    // a running sort's counts move with its block and event counts; saved ones with the files
    stamp = origin_ == "running_sort" ? (static_cast<uint64_t>(pid_) << 40) ^ (blocks_ << 24) ^ events_
                                      : saved_reads_;
    return true;
}

bool spectra_feed::refresh(uint64_t &layouts, uint64_t &stamp, std::string &error)
{
    std::lock_guard<std::mutex> hold(lock_);
    bool layout;
    bool ok = refresh_locked(layout, stamp, error);
    layouts = layouts_;
    return ok;
}

// The rate is taken over a second at least; a spectrum whose counts stopped is reported once
// with rate 0.
void spectra_feed::set_total(fed_spectrum &s, long long total, uint64_t seq)
{
    auto now = clock::now();
    bool changed = total != s.total;
    s.total = total;
    // The first call only sets the baseline total and time; no rate is computed yet.
    if (!s.rate_started) {
        s.rate_started = true;
        s.rate_total = s.total;
        s.rate_time = now;
    } else if (double dt = std::chrono::duration<double>(now - s.rate_time).count(); dt >= 1.0) {
        double rate = static_cast<double>(s.total - s.rate_total) / dt;
        changed = changed || rate != s.rate;
        s.rate = rate;
        s.rate_total = s.total;
        s.rate_time = now;
    }
    // A new total, or a new rate at the one-second mark, stamps the spectrum with seq so
    // totals_json will report it.
    if (changed)
        s.total_seq = seq;
}

long spectra_feed::view_bins(const view_request &r)
{
    std::lock_guard<std::mutex> hold(lock_);
    bool layout;
    uint64_t stamp;
    std::string error;
    // Refreshes first so that a spectrum that has just appeared is found; an unknown name counts
    // as 0 bins.
    refresh_locked(layout, stamp, error);
    fed_spectrum *s = find(r.name);
    if (!s)
        return 0;
    view_geometry g = geometry_of(s->nx, s->ny, r);
    return g.gx * g.gy;
}

bool spectra_feed::read_view(const view_request &r, const view_reading *last, uint64_t turn, view_reading &out)
{
    std::lock_guard<std::mutex> hold(lock_);
    fed_spectrum *s = find(r.name);
    if (!s)
        return false;
    out.geometry = geometry_of(s->nx, s->ny, r);
    const view_geometry &g0 = out.geometry;
    bin_stripe part;
    // A view is read a stripe per turn only when its geometry matches the last reading and its
    // channel bytes exceed read_bytes_. The stripe read is turn modulo view_stripes, and the other
    // stripes keep the bins of the last reading.
    if (last && last->geometry == g0 && g0.gx * g0.bx * g0.gy * g0.by * s->def.precision > read_bytes_) {
        part = {static_cast<long>(turn % view_stripes), view_stripes};
        out.bins = last->bins;
    }
    bin_cells(s->def, s->data, s->nx, s->ny, out.geometry, out.bins, part);
    const view_geometry &g = out.geometry;
    // The bins cover every stored channel only for a non-triangular spectrum viewed from the
    // origin to at least its full extent; only then can their sum stand in for the total.
    bool whole = s->def.type != 2 && g.x0 == 0 && g.y0 == 0 && g.gx * g.bx >= s->nx && g.gy * g.by >= s->ny;
    if (!whole) {   // the total comes with the list's, once a second
        out.total = s->total;
        return true;
    }
    out.total = 0;   // the bins hold every stored channel once
    for (long long v : out.bins)
        out.total += v;
    set_total(*s, out.total, ++totals_seq_);
    // summed_at makes sum_totals skip this spectrum for the next half second, since its total was
    // just set from the view.
    s->summed_at = clock::now();
    return true;
}

bool spectra_feed::sum_totals()
{
    std::lock_guard<std::mutex> hold(lock_);
    uint64_t seq = ++totals_seq_;
    bool counting = false;
    auto now = clock::now();
    for (fed_spectrum &s : spectra_) {
        if (now - s.summed_at > std::chrono::milliseconds(500))   // not summed with a view just now
            set_total(s, total_of(s.def, s.data), seq);
        counting = counting || s.rate != 0;
    }
    // True when any spectrum's last computed rate is non-zero.
    return counting;
}

std::string spectra_feed::totals_json(uint64_t &since)
{
    std::lock_guard<std::mutex> hold(lock_);
    std::string out;
    uint64_t after = since;
    // since moves to the current sequence before the scan, so each change is reported to a caller
    // once. Entries are comma-joined objects without enclosing brackets, and the result is empty
    // when nothing changed.
    since = totals_seq_;
    for (const fed_spectrum &s : spectra_)
        if (s.total_seq > after)
            out += (out.empty() ? "{" : ",{") + std::string("\"name\":") + json_string(s.def.name) +
                   ",\"total\":" + std::to_string(s.total) + ",\"rate\":" + number(s.rate) + "}";
    return out;
}

std::string spectra_feed::origin_json() const
{
    return "\"origin\":" + json_string(origin_) + ",\"pid\":" + std::to_string(pid_) +
           ",\"blocks\":" + std::to_string(blocks_) + ",\"events\":" + std::to_string(events_);
}

std::string spectra_feed::header_json()
{
    std::lock_guard<std::mutex> hold(lock_);
    return origin_json();
}

fed_spectrum *spectra_feed::find(const std::string &name)
{
    // Names match without regard to case, and the first match wins.
    for (fed_spectrum &s : spectra_)
        if (strcasecmp(s.def.name.c_str(), name.c_str()) == 0)
            return &s;
    return nullptr;
}

namespace {

std::string shape_json(const fed_spectrum &s)
{
    const spectrum_def &d = s.def;
    return "\"name\":" + json_string(d.name) + ",\"type\":" + std::to_string(d.type) +
           ",\"dims\":" + std::to_string(d.dimensions()) + ",\"nx\":" + std::to_string(s.nx) +
           ",\"ny\":" + std::to_string(s.ny) + ",\"chans\":[" + std::to_string(d.chans[0]) + "," +
           std::to_string(d.chans[1]) + "," + std::to_string(d.chans[2]) + "],\"base\":[" +
           std::to_string(d.base[0]) + "," + std::to_string(d.base[1]) + "," + std::to_string(d.base[2]) +
           "],\"precision\":" + std::to_string(d.precision) + ",\"disc\":" + std::to_string(d.disc) +
           ",\"total\":" + std::to_string(s.total) + ",\"rate\":" + number(s.rate);
}

void clamp_query(const fed_spectrum &s, cell_query &q)
{
    q.x0 = std::max(0L, q.x0);
    q.y0 = std::max(0L, q.y0);
    // A negative end means the last channel, and an end past the grid is cut to it. Starts below 0
    // become 0, and a start past the end yields no cells.
    q.x1 = q.x1 < 0 ? s.nx - 1 : std::min(q.x1, s.nx - 1);
    q.y1 = q.y1 < 0 ? s.ny - 1 : std::min(q.y1, s.ny - 1);
}

// The range's counts summed onto x (project 1) or y (2).
std::string projection_json(const fed_spectrum &s, const cell_query &q)
{
    bool onto_x = q.project == 1;
    std::string out;
    // Onto x, the counts over y are summed for each x in [x0, x1]; onto y, the two roles swap.
    for (long a = onto_x ? q.x0 : q.y0; a <= (onto_x ? q.x1 : q.y1); a++) {
        long long sum = 0;
        for (long b = onto_x ? q.y0 : q.x0; b <= (onto_x ? q.y1 : q.x1); b++)
            sum += onto_x ? s.cell(a, b) : s.cell(b, a);
        out += (out.empty() ? "" : ",") + std::to_string(sum);
    }
    return out;
}

} // namespace

std::string spectra_feed::list_json()
{
    std::lock_guard<std::mutex> hold(lock_);
    bool layout;
    uint64_t stamp;
    std::string error;
    refresh_locked(layout, stamp, error);
    // The list sums every spectrum directly from its data, so its totals and rates are fresh on
    // every call.
    uint64_t seq = ++totals_seq_;
    for (fed_spectrum &s : spectra_)
        set_total(s, total_of(s.def, s.data), seq);
    std::string out = "{" + origin_json() + ",\"spectra\":[";
    for (size_t i = 0; i < spectra_.size(); i++)
        out += (i ? ",{" : "{") + shape_json(spectra_[i]) + "}";
    return out + "]}";
}

// The cells of the query's rectangle, x outer and y inner; with `nonzero`, [x, count] (1-D) or
// [x, y, count] for each non-zero cell only; with `project`, the sums onto one axis.
bool spectra_feed::spectrum_json(const std::string &name, const cell_query &query, std::string &out)
{
    std::lock_guard<std::mutex> hold(lock_);
    bool layout;
    uint64_t stamp;
    std::string error;
    refresh_locked(layout, stamp, error);
    fed_spectrum *s = find(name);
    if (!s)
        return false;
    // Recomputed here without set_total, so this spectrum's rate and sequence are left unchanged.
    s->total = total_of(s->def, s->data);
    cell_query q = query;
    clamp_query(*s, q);
    out = "{" + shape_json(*s) + ",\"x0\":" + std::to_string(q.x0) + ",\"x1\":" + std::to_string(q.x1) +
          ",\"y0\":" + std::to_string(q.y0) + ",\"y1\":" + std::to_string(q.y1);
    if (q.project) {
        out += std::string(",\"project\":\"") + (q.project == 1 ? "x" : "y") + "\",\"data\":[" +
               projection_json(*s, q) + "]}";
        return true;
    }
    out += q.nonzero ? ",\"cells\":[" : ",\"data\":[";
    bool first = true;
    for (long x = q.x0; x <= q.x1; x++)
        for (long y = q.y0; y <= q.y1; y++) {
            long long v = s->cell(x, y);
            if (q.nonzero && v == 0)
                continue;
            out += first ? "" : ",";
            first = false;
            // Without nonzero, each cell is a bare count, x outer and y inner. With nonzero, each
            // entry carries its coordinates, and y is dropped for spectra with ny of 1.
            if (!q.nonzero)
                out += std::to_string(v);
            else if (s->ny == 1)
                out += "[" + std::to_string(x) + "," + std::to_string(v) + "]";
            else
                out += "[" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(v) + "]";
        }
    out += "]}";
    return true;
}

} // namespace tarvik::serve
