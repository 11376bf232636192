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

constexpr long tile_1d = 256;   // channels of a 1-D tile
constexpr long tile_2d = 64;    // a 2-D tile is 64 x 64 cells

long long value_at(const spectrum_def &d, const unsigned char *p, size_t i)
{
    switch (d.precision) {
    case 1:
        return p[i];
    case 2: {
        uint16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        return v;
    }
    default: {
        int32_t v;
        std::memcpy(&v, p + 4 * i, 4);
        return v;
    }
    }
}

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
        s.nx = d.precision > 0 ? static_cast<long>(d.space / d.precision) : 0;
        s.ny = 1;
    }
}

long long total_of(const spectrum_def &d, const unsigned char *p)
{
    long long sum = 0;
    size_t n = d.precision > 0 ? static_cast<size_t>(d.space / d.precision) : 0;
    for (size_t i = 0; i < n; i++)
        sum += value_at(d, p, i);
    return sum;
}

std::string number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

bool tile_differs(const fed_spectrum &s, const unsigned char *fresh, long x0, long y0, long w, long h)
{
    const spectrum_def &d = s.def;
    if (d.type != 2) {   // each row of a tile is contiguous
        for (long x = x0; x < x0 + w; x++) {
            size_t at = cell_index(d, s.ny, x, y0) * d.precision;
            if (std::memcmp(s.data.data() + at, fresh + at, static_cast<size_t>(h) * d.precision) != 0)
                return true;
        }
        return false;
    }
    for (long x = x0; x < x0 + w; x++)
        for (long y = y0; y < y0 + h; y++) {
            size_t i = cell_index(d, s.ny, x, y);
            if (value_at(d, s.data.data(), i) != value_at(d, fresh, i))
                return true;
        }
    return false;
}

std::string tile_json(const fed_spectrum &s, long x0, long y0, long w, long h)
{
    std::string out = "[" + std::to_string(x0) + "," + std::to_string(y0) + "," + std::to_string(w) + "," +
                      std::to_string(h) + ",[";
    for (long x = x0; x < x0 + w; x++)
        for (long y = y0; y < y0 + h; y++) {
            if (x > x0 || y > y0)
                out += ',';
            out += std::to_string(s.cell(x, y));
        }
    return out + "]]";
}

} // namespace

long long fed_spectrum::cell(long x, long y) const
{
    return value_at(def, data.data(), cell_index(def, ny, x, y));
}

std::string json_string(const std::string &s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

namespace {

// The cells of a changed tile whose counts differ, as "x,y,count" triples; false (and nothing
// kept) when more than a third of the tile changed, which goes whole.
bool sparse_changes(const fed_spectrum &s, const unsigned char *fresh, const long *t, std::string &cells)
{
    std::string out;
    long n = 0, limit = t[2] * t[3] / 3;
    for (long x = t[0]; x < t[0] + t[2]; x++)
        for (long y = t[1]; y < t[1] + t[3]; y++) {
            size_t i = cell_index(s.def, s.ny, x, y);
            long long v = value_at(s.def, fresh, i);
            if (v == value_at(s.def, s.data.data(), i))
                continue;
            if (++n > limit)
                return false;
            out += (out.empty() ? "" : ",") + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(v);
        }
    cells += (cells.empty() || out.empty() ? "" : ",") + out;
    return true;
}

} // namespace

namespace {

// Copies a changed tile from FRESH into S and returns how much its counts went up.
long long copy_tile(fed_spectrum &s, const unsigned char *fresh, const long *t)
{
    long long added = 0;
    for (long x = t[0]; x < t[0] + t[2]; x++) {
        size_t at = cell_index(s.def, s.ny, x, t[1]);
        for (long y = 0; y < t[3]; y++)
            added += value_at(s.def, fresh, at + y) - value_at(s.def, s.data.data(), at + y);
        std::memcpy(s.data.data() + at * s.def.precision, fresh + at * s.def.precision,
                    static_cast<size_t>(t[3]) * s.def.precision);
    }
    return added;
}

} // namespace

// Copies FRESH into S, and returns the JSON of what changed (empty when nothing did): the tiles
// of which much changed whole, the cells of the others one by one. Only the changed tiles are
// read twice, so a large matrix of which little changes costs little more than a comparison.
std::string spectra_feed::take(fed_spectrum &s, const spectrum_def &def, const unsigned char *fresh)
{
    if (s.data.size() == static_cast<size_t>(def.space) && std::memcmp(s.data.data(), fresh, s.data.size()) == 0)
        return {};
    long tw = s.ny == 1 ? tile_1d : tile_2d, th = s.ny == 1 ? 1 : tile_2d;
    std::vector<long> whole;   // x0, y0, w, h of each tile sent whole
    std::string cells;
    for (long x0 = 0; x0 < s.nx; x0 += tw)
        for (long y0 = 0; y0 < s.ny; y0 += th) {
            long t[4] = {x0, y0, std::min(tw, s.nx - x0), std::min(th, s.ny - y0)};
            if (!tile_differs(s, fresh, t[0], t[1], t[2], t[3]))
                continue;
            if (!sparse_changes(s, fresh, t, cells))
                whole.insert(whole.end(), t, t + 4);
            if (def.type != 2)   // the cells of a symmetric one are not its stored channels
                s.total += copy_tile(s, fresh, t);
        }
    if (def.type == 2) {
        std::memcpy(s.data.data(), fresh, s.data.size());
        s.total = total_of(def, fresh);
    }
    s.version++;
    std::string out = "{\"name\":" + json_string(def.name) + ",\"version\":" + std::to_string(s.version) +
                      ",\"total\":" + std::to_string(s.total) + ",\"cells\":[" + cells + "],\"tiles\":[";
    for (size_t i = 0; i < whole.size(); i += 4)
        out += (i ? "," : "") + tile_json(s, whole[i], whole[i + 1], whole[i + 2], whole[i + 3]);
    return out + "]";
}

namespace {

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
        out[i].data.assign(static_cast<size_t>(defs[i]->space), 0);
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
    return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec + st.st_size * 7919LL + st.st_ino;
}

} // namespace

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
    if (!live_ || st.st_ino != live_inode_) {
        live_ = std::make_unique<live_view>();
        live_inode_ = st.st_ino;
        if (!live_->open(path, e)) {
            live_.reset();
            return false;
        }
    }
    if (live_->state() == live_running && directory_lock_holder(dir_) == live_->pid())
        return true;
    live_.reset();   // mapped anew next time: a new file may have the old one's inode number
    return false;
}

// The counts of a sort counting now, straight from its live file. Nothing is compared while the
// sort's block and event counts stand still (and the last reading found no change).
bool spectra_feed::read_live(bool &layout, std::string &error)
{
    if (!live_mapping())
        return false;
    const live_view &v = *live_;
    std::vector<const spectrum_def *> defs;
    for (const live_spectrum &s : v.spectra())
        defs.push_back(&s.def);
    layout = !same_layout(spectra_, defs) || origin_ != "running_sort" || pid_ != v.pid();
    if (layout) {
        spectra_ = new_layout(defs);
        pending_.assign(spectra_.size(), {});
    }
    uint64_t blocks = v.blocks(), events = v.events();
    bool still = !layout && blocks == blocks_ && events == events_ && !compared_changed_;
    origin_ = "running_sort";
    pid_ = v.pid();
    blocks_ = blocks;
    events_ = events;
    saved_stamp_ = {-1, -1};
    compared_changed_ = false;
    if (still)
        return true;
    for (size_t i = 0; i < spectra_.size(); i++) {
        pending_[i] = take(spectra_[i], v.spectra()[i].def, v.spectra()[i].data);
        compared_changed_ = compared_changed_ || !pending_[i].empty();
    }
    (void)error;
    return true;
}

// The saved spectra (or those of a sort that ended without saving), read again only when the
// files change.
bool spectra_feed::read_saved(bool &layout, std::string &error)
{
    std::pair<long long, long long> stamp{stamp_of(dir_ + "/spectra.tvk"), stamp_of(dir_ + "/" + live_file_name)};
    if (stamp == saved_stamp_ && origin_ != "running_sort")
        return true;
    current_spectra now;
    if (!read_current_spectra(dir_, now, error))
        return false;
    saved_stamp_ = stamp;
    std::vector<const spectrum_def *> defs;
    for (const stored_spectrum &s : now.spectra)
        defs.push_back(&s.def);
    layout = !same_layout(spectra_, defs) || origin_ == "running_sort" || origin_ == "none";
    if (layout)
        spectra_ = new_layout(defs);
    origin_ = now.origin == spectra_origin::saved ? "saved" : "ended_sort";
    pid_ = now.pid;
    blocks_ = now.blocks;
    events_ = now.events;
    pending_.assign(spectra_.size(), {});
    for (size_t i = 0; i < spectra_.size(); i++)
        pending_[i] = take(spectra_[i], now.spectra[i].def, now.spectra[i].data.data());
    return true;
}

// The rate is taken over a second at least; a spectrum whose counts stopped is reported once
// with rate 0.
void spectra_feed::update_rate(fed_spectrum &s)
{
    auto now = clock::now();
    if (!s.rate_started) {
        s.rate_started = true;
        s.rate_total = s.total;
        s.rate_time = now;
        return;
    }
    double dt = std::chrono::duration<double>(now - s.rate_time).count();
    if (dt < 1.0)
        return;
    s.rate = static_cast<double>(s.total - s.rate_total) / dt;
    s.rate_total = s.total;
    s.rate_time = now;
}

std::string spectra_feed::origin_json() const
{
    return "\"origin\":" + json_string(origin_) + ",\"pid\":" + std::to_string(pid_) +
           ",\"blocks\":" + std::to_string(blocks_) + ",\"events\":" + std::to_string(events_);
}

std::string spectra_feed::poll(std::string &error)
{
    std::lock_guard<std::mutex> hold(lock_);
    bool layout = false;
    error.clear();
    pending_.assign(spectra_.size(), {});
    bool live = read_live(layout, error);
    if (!live && !read_saved(layout, error))
        return {};
    std::string body;
    for (size_t i = 0; i < spectra_.size(); i++) {
        fed_spectrum &s = spectra_[i];
        double before = s.rate;
        update_rate(s);
        std::string change = i < pending_.size() ? pending_[i] : std::string();
        if (change.empty() && !(before != 0 && s.rate == 0))
            continue;
        if (change.empty() || layout)
            change = "{\"name\":" + json_string(s.def.name) + ",\"version\":" + std::to_string(s.version) +
                     ",\"total\":" + std::to_string(s.total);
        body += (body.empty() ? "" : ",") + change + ",\"rate\":" + number(s.rate) + "}";
    }
    if (body.empty() && !layout)
        return {};
    sequence_++;
    return "{\"seq\":" + std::to_string(sequence_) + "," + origin_json() + ",\"layout\":" +
           (layout ? "true" : "false") + ",\"spectra\":[" + body + "]}";
}

uint64_t spectra_feed::events()
{
    std::lock_guard<std::mutex> hold(lock_);
    return events_;
}

fed_spectrum *spectra_feed::find(const std::string &name)
{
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
           ",\"total\":" + std::to_string(s.total) + ",\"rate\":" + number(s.rate) +
           ",\"version\":" + std::to_string(s.version);
}

void clamp_query(const fed_spectrum &s, cell_query &q)
{
    q.x0 = std::max(0L, q.x0);
    q.y0 = std::max(0L, q.y0);
    q.x1 = q.x1 < 0 ? s.nx - 1 : std::min(q.x1, s.nx - 1);
    q.y1 = q.y1 < 0 ? s.ny - 1 : std::min(q.y1, s.ny - 1);
}

} // namespace

std::string spectra_feed::list_json()
{
    std::lock_guard<std::mutex> hold(lock_);
    std::string out = "{" + origin_json() + ",\"spectra\":[";
    for (size_t i = 0; i < spectra_.size(); i++)
        out += (i ? ",{" : "{") + shape_json(spectra_[i]) + "}";
    return out + "]}";
}

// The cells of the query's rectangle, x outer and y inner; with `nonzero`, [x, count] (1-D) or
// [x, y, count] for each non-zero cell only.
bool spectra_feed::spectrum_json(const std::string &name, const cell_query &query, std::string &out)
{
    std::lock_guard<std::mutex> hold(lock_);
    fed_spectrum *s = find(name);
    if (!s)
        return false;
    cell_query q = query;
    clamp_query(*s, q);
    out = "{" + shape_json(*s) + ",\"x0\":" + std::to_string(q.x0) + ",\"x1\":" + std::to_string(q.x1) +
          ",\"y0\":" + std::to_string(q.y0) + ",\"y1\":" + std::to_string(q.y1) +
          (q.nonzero ? ",\"cells\":[" : ",\"data\":[");
    bool first = true;
    for (long x = q.x0; x <= q.x1; x++)
        for (long y = q.y0; y <= q.y1; y++) {
            long long v = s->cell(x, y);
            if (q.nonzero && v == 0)
                continue;
            out += first ? "" : ",";
            first = false;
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
