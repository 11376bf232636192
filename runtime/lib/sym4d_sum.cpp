/*
 * Adds several cube files of one channel count into a new cube file, with the projection,
 * allocation and lost counts that one sort of all their input would have set. The parts are opened
 * and checked first, then the stretches are split between two threads, each with its own sums and
 * buffers; their totals are added afterwards. Each stretch is read only from parts that may hold
 * data there, summed with saturation, and written at its own offset. The header and the file's
 * full length are written last, once every stretch has succeeded.
 */
#include "sym4d_sum.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "file_io.h"
#include "sym4d.h"

namespace tarvik {
namespace {

struct part {
    std::string path;
    int fd = -1;
    std::vector<bool> stretches;
};

// Every part opened, all of one channel count; false with a message.
bool open_parts(const std::vector<std::string> &paths, std::vector<part> &parts, int &channels, std::string &error)
{
    for (const std::string &path : paths) {
        int n = 0;
        if (!sym4d_file_channels(path, n, error))
            return false;
        // The first file sets the channel count, and every later one must match it.
        if (!parts.empty() && n != channels) {
            error = path + " holds a hypercube of " + std::to_string(n) + " channels, " + parts[0].path + " one of " +
                    std::to_string(channels) + "; they cannot be added";
            return false;
        }
        channels = n;
        part p;
        p.path = path;
        p.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        if (p.fd < 0) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
        // A stretch marked false here is never read from this part, so its holes cost no reading.
        p.stretches = sym4d_data_stretches(path, sym4d_cells(n));
        parts.push_back(std::move(p));
    }
    return true;
}

bool read_cells(const part &p, uint64_t first, uint64_t n, uint32_t *into, std::string &error)
{
    // Cell `first` sits after the 32-byte header at 4 bytes a cell.
    off_t at = static_cast<off_t>(sym4d_header_bytes + 4 * first);
    size_t want = 4 * n, got = 0;
    char *to = reinterpret_cast<char *>(into);
    while (got < want) {
        ssize_t r = pread(p.fd, to + got, want - got, at + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR)
            continue;
        // A read of 0 bytes is the end of the file before the cells the header promises.
        if (r <= 0) {
            error = p.path + ": " + (r < 0 ? std::strerror(errno) : "shorter than its header says");
            return false;
        }
        got += static_cast<size_t>(r);
    }
    return true;
}

// Adds the stretch's cells into sum, a full cell staying full as in a sort.
void add_saturating(uint32_t *sum, const uint32_t *more, uint64_t n, uint64_t &saturated)
{
    for (uint64_t i = 0; i < n; i++) {
        uint64_t total = uint64_t{sum[i]} + more[i];
        // For example, 4294967290 plus 10 is 4294967300: the cell stays at 4294967295 and 5 goes
        // to saturated.
        if (total > UINT32_MAX) {
            saturated += total - UINT32_MAX;
            total = UINT32_MAX;
        }
        sum[i] = static_cast<uint32_t>(total);
    }
}

void count_spectra(const uint32_t *cells, uint64_t first, uint64_t n, sym4d_total &t)
{
    for (uint64_t i = 0; i < n; i++) {
        if (!cells[i])
            continue;
        int ch[4];
        sym4d_cell_channels(first + i, t.channels, ch);
        // A cell whose channels repeat adds its count once for each repetition: cell (3, 3, 5, 9)
        // adds twice to channel 3.
        for (int c : ch)
            t.projection[static_cast<size_t>(c)] += cells[i];
        t.allocation[static_cast<size_t>(ch[3])]++;
    }
}

// The stretch of cells from `first` summed over the parts and written at its place in fd (left a
// hole when every cell is empty).
bool add_stretch(const std::vector<part> &parts, uint64_t s, uint64_t ncells, int fd, std::vector<uint32_t> &sum,
                 std::vector<uint32_t> &more, sym4d_total &t, std::string &error)
{
    // For 100 channels there are C(103,4) = 4421275 cells, which makes 17 stretches; the last one,
    // s = 16, holds 4421275 - 16 * 262144 = 226971 cells.
    uint64_t first = s * sym4d_stretch_cells, n = std::min(sym4d_stretch_cells, ncells - first);
    std::fill(sum.begin(), sum.begin() + static_cast<ptrdiff_t>(n), 0u);
    for (const part &p : parts) {
        if (!p.stretches[s])
            continue;
        if (!read_cells(p, first, n, more.data(), error))
            return false;
        add_saturating(sum.data(), more.data(), n, t.saturated);
    }
    // An empty sum is neither counted nor written, so it stays a hole in fd, which starts empty
    // and is only lengthened by ftruncate later.
    if (std::all_of(sum.begin(), sum.begin() + static_cast<ptrdiff_t>(n), [](uint32_t v) { return v == 0; }))
        return true;
    count_spectra(sum.data(), first, n, t);
    if (!pwrite_all(fd, sum.data(), 4 * n, static_cast<off_t>(sym4d_header_bytes + 4 * first))) {
        error = std::string("cannot write the added hypercube: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// One thread's share of the stretches, with its own buffers and sums.
struct half {
    sym4d_total total;
    std::string error;
    bool ok = true;
};

void add_stretches(const std::vector<part> &parts, uint64_t from, uint64_t to, uint64_t ncells, int fd, half &h)
{
    std::vector<uint32_t> sum(sym4d_stretch_cells), more(sym4d_stretch_cells);
    // The loop stops at the first stretch that fails, and that stretch's message stays in h.error.
    for (uint64_t s = from; h.ok && s < to; s++)
        if (std::any_of(parts.begin(), parts.end(), [s](const part &p) { return p.stretches[s]; }))
            h.ok = add_stretch(parts, s, ncells, fd, sum, more, h.total, h.error);
}

// A cube of this many stretches is added by two threads, each taking half: the sorters that made
// the parts have ended, so both cores are free.
constexpr size_t two_threads_from = 8;

} // namespace

bool sym4d_add_files(const std::vector<std::string> &paths, int fd, sym4d_total &total, std::string &error)
{
    std::vector<part> parts;
    total = sym4d_total{};
    // An empty list of paths leaves parts empty and error unset; that case gets its own message
    // below.
    bool ok = open_parts(paths, parts, total.channels, error) && !parts.empty();
    if (ok) {
        uint64_t ncells = sym4d_cells(total.channels);
        // The range that starts at stretch 0 uses halves[0] and any other range uses halves[1], so
        // the two threads share no sums.
        half halves[2];
        for (half &h : halves) {
            h.total.channels = total.channels;
            h.total.projection.assign(static_cast<size_t>(total.channels), 0);
            h.total.allocation.assign(static_cast<size_t>(total.channels), 0);
        }
        in_halves((ncells + sym4d_stretch_cells - 1) / sym4d_stretch_cells, 1, two_threads_from,
                  [&](size_t from, size_t to) { add_stretches(parts, from, to, ncells, fd, halves[from != 0]); });
        total = halves[0].total;
        for (size_t ch = 0; ch < total.projection.size(); ch++) {
            total.projection[ch] += halves[1].total.projection[ch];
            total.allocation[ch] += halves[1].total.allocation[ch];
        }
        total.saturated += halves[1].total.saturated;
        ok = halves[0].ok && halves[1].ok;
        // When both halves failed, the message comes from the first half.
        error = halves[0].ok ? halves[1].error : halves[0].error;
        // The header and the full length are written only after every stretch succeeded. Stretches
        // never written still read back as zero cells.
        if (ok && (!sym4d_write_header(fd, total.channels) ||
                   ftruncate(fd, static_cast<off_t>(sym4d_header_bytes + 4 * ncells)) != 0)) {
            error = std::string("cannot write the added hypercube: ") + std::strerror(errno);
            ok = false;
        }
    } else if (error.empty()) {
        error = "no hypercube to add";
    }
    // Only parts that opened are in the list, so each descriptor is closed once, whether or not
    // the adding failed.
    for (const part &p : parts)
        ::close(p.fd);
    return ok;
}

} // namespace tarvik
