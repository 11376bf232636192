// EXEC sym4d: the symmetrised four-fold hypercube, its file and its two spectra.
#include "sym4d.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "file_io.h"

// The header and cells are used in place in the mapping as native integers, so the little-endian
// file layout needs a little-endian host.
static_assert(std::endian::native == std::endian::little, "the cube file is read in place");

namespace tarvik {
namespace {

// C(n, k), zero when n < k. After step i r is C(n - k + i, i), so each division is exact, e.g.
// C(6, 4): 3, 6, 10, 15; the product before dividing must still fit in 64 bits.
uint64_t binomial(uint64_t n, int k)
{
    if (n < static_cast<uint64_t>(k))
        return 0;
    uint64_t r = 1;
    for (int i = 1; i <= k; i++)
        r = r * (n - k + i) / i;   // exact at every step
    return r;
}

// The header as it lies at the start of a cube file; the assert below ties its size to
// sym4d_header_bytes, where the cells begin.
struct file_header {
    char magic[8];
    uint32_t version, channels, layout, cell_bytes;
    uint64_t ncells;
};
static_assert(sizeof(file_header) == sym4d_header_bytes);

file_header header_for(int channels)
{
    file_header h{};
    std::memcpy(h.magic, sym4d_magic, sizeof h.magic);
    h.version = sym4d_version;
    h.channels = static_cast<uint32_t>(channels);
    h.layout = sym4d_layout;
    h.cell_bytes = 4;
    h.ncells = sym4d_cells(channels);
    return h;
}

// Why the header and size of a cube file are unsound; empty when they are.
std::string header_fault(const file_header &h, off_t size)
{
    if (std::memcmp(h.magic, sym4d_magic, sizeof h.magic) != 0)
        return "is not a sym4d hypercube";
    if (h.version != sym4d_version || h.layout != sym4d_layout || h.cell_bytes != 4)
        return "has an unknown version or layout";
    // channels is bounded before it feeds sym4d_cells, and ncells must agree with it, so a damaged
    // count cannot vouch for a wrong length.
    if (h.channels == 0 || h.channels > 4096 || h.ncells != sym4d_cells(static_cast<int>(h.channels)) ||
        h.ncells > sym4d_max_cells)
        return "has a damaged header";
    // Holes count in a file's length, so a sparse cube passes; e.g. 10 channels give 715 cells and
    // need sym4d_header_bytes + 2860 bytes.
    if (static_cast<uint64_t>(size) != sym4d_header_bytes + 4 * h.ncells)
        return "is not as long as its header says";
    return "";
}

// Maps a whole cube file read-only (shared) or copy-on-write (private); null with a message.
void *map_file(const std::string &path, bool writable, file_header &h, size_t &bytes, std::string &error)
{
    // not blocking: a FIFO in the file's place is refused below instead of waiting for a writer
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st;
    std::string fault;
    // Only a regular file goes on to be mapped; a FIFO or device opened without blocking is
    // refused here.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        fault = "is not a regular file";
    else if (st.st_size < static_cast<off_t>(sym4d_header_bytes) || pread(fd, &h, sizeof h, 0) != sizeof h)
        fault = "is too short for a sym4d hypercube";
    else
        fault = header_fault(h, st.st_size);
    void *m = MAP_FAILED;
    if (fault.empty()) {
        bytes = static_cast<size_t>(st.st_size);
        // A writable map is private and copy-on-write: counts added during a sort change memory
        // only, and reach the file through sym4d_save.
        m = mmap(nullptr, bytes, PROT_READ | (writable ? PROT_WRITE : 0), writable ? MAP_PRIVATE : MAP_SHARED,
                 fd, 0);
        if (m == MAP_FAILED)
            fault = std::string("cannot be mapped: ") + std::strerror(errno);
    }
    ::close(fd);
    if (!fault.empty()) {
        error = path + " " + fault;
        return nullptr;
    }
    return m;
}

void spectrum_set(const sym4d_spectrum &s, int ch, uint64_t value)
{
    // A null spectrum or out-of-range channel is ignored; the value is cut to the precision.
    if (!s.data || ch < 0 || ch >= s.channels)
        return;
    if (s.precision == 4)
        reinterpret_cast<int32_t *>(s.data)[ch] = static_cast<int32_t>(value);
    else if (s.precision == 2)
        reinterpret_cast<int16_t *>(s.data)[ch] = static_cast<int16_t>(value);
    else
        reinterpret_cast<int8_t *>(s.data)[ch] = static_cast<int8_t>(value);
}

// Like spectrum_set but adding, so a count wraps at the channel width.
void spectrum_add(const sym4d_spectrum &s, int ch, uint64_t n)
{
    if (!s.data || ch < 0 || ch >= s.channels)
        return;
    if (s.precision == 4)
        reinterpret_cast<int32_t *>(s.data)[ch] += static_cast<int32_t>(n);
    else if (s.precision == 2)
        reinterpret_cast<int16_t *>(s.data)[ch] += static_cast<int16_t>(n);
    else
        reinterpret_cast<int8_t *>(s.data)[ch] += static_cast<int8_t>(n);
}

// The largest x from 0 to top with C(x + d - 1, d) <= index: one coordinate of a cell.
int coordinate(uint64_t index, int d, int top)
{
    // Binary search on C(x + d - 1, d), which grows with x; mid rounds up so lo = mid always
    // moves. E.g. index 5, d 2, top 3: x = 0..3 give 0, 1, 3, 6, so the result is 2.
    int lo = 0, hi = top;
    while (lo < hi) {
        int mid = (lo + hi + 1) / 2;
        if (binomial(static_cast<uint64_t>(mid) + d - 1, d) <= index)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// Calls fn(i, j, k, l, count) for every cell that is not empty in the stretches marked used.
template <typename F>
void each_cell(const uint32_t *cells, uint64_t ncells, int n, const std::vector<bool> &used, F fn)
{
    // Only stretches marked used are read, so holes in a file are never touched through the
    // mapping; the last stretch is cut off at ncells.
    for (uint64_t s = 0; s < used.size(); s++) {
        if (!used[s])
            continue;
        uint64_t end = std::min(ncells, (s + 1) * sym4d_stretch_cells);
        for (uint64_t at = s * sym4d_stretch_cells; at < end; at++) {
            if (!cells[at])
                continue;
            int ch[4];
            sym4d_cell_channels(at, n, ch);
            fn(ch[0], ch[1], ch[2], ch[3], cells[at]);
        }
    }
}

// The projection and allocation spectra as the cube's counts make them; a new cube is empty
// and is not read through for them.
void set_spectra(const sym4d_cube &c, bool from_file)
{
    // Both spectra are overwritten on every channel, so a new cube sets them to zero. E.g. cell
    // (2,2,5,7) with count 3 adds 6 to projection[2] and 3 to [5] and [7], and 1 to allocation[7],
    // allocation counting non-empty cells by their largest channel.
    int n = c.params.channels;
    std::vector<uint64_t> projection(static_cast<size_t>(n)), allocation(static_cast<size_t>(n));
    if (from_file)
        each_cell(c.cells, c.ncells, n, c.used, [&](int i, int j, int k, int l, uint32_t count) {
            for (int ch : {i, j, k, l})
                projection[static_cast<size_t>(ch)] += count;
            allocation[static_cast<size_t>(l)]++;
        });
    for (int ch = 0; ch < n; ch++) {
        spectrum_set(c.projection, ch, projection[static_cast<size_t>(ch)]);
        spectrum_set(c.allocation, ch, allocation[static_cast<size_t>(ch)]);
    }
}

bool parse_int(const char *text, const char *what, long lo, long hi, int &value, std::string &error)
{
    char *end = nullptr;
    errno = 0;
    // The whole text must be a base-10 number from lo to hi; null, empty, trailing characters and
    // strtol overflow (errno set) all give the same message.
    long v = text ? std::strtol(text, &end, 10) : 0;
    if (!text || end == text || *end != '\0' || errno != 0 || v < lo || v > hi) {
        error = std::string("sym4d: the ") + what + " \"" + (text ? text : "") + "\" is not a number from " +
                std::to_string(lo) + " to " + std::to_string(hi);
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

// Counts up from 1 while the next size still fits in sym4d_max_cells; 1 is returned even when one
// channel does not fit.
int max_channels()
{
    int n = 1;
    while (sym4d_cells(n + 1) <= sym4d_max_cells)
        n++;
    return n;
}

// The cells behind the header, leaving holes where a whole stretch is empty: a cube is mostly
// empty, and an empty stretch then takes neither disc nor, read back, memory.
bool write_cells(int fd, const uint32_t *cells, uint64_t n, const std::vector<bool> &used)
{
    constexpr uint64_t stretch = sym4d_stretch_cells;
    for (uint64_t at = 0; at < n; at += stretch) {
        if (!used[at / stretch])
            continue;   // neither in the file nor counted into
        uint64_t len = std::min(stretch, n - at);
        const uint32_t *p = cells + at;
        // A used stretch whose cells are all zero is left as a hole too.
        if (std::all_of(p, p + len, [](uint32_t v) { return v == 0; }))
            continue;
        // Cell at lies 4 * at bytes past the header, so each stretch is written at its own offset
        // and the skipped ones stay holes.
        off_t offset = static_cast<off_t>(sym4d_header_bytes + 4 * at);
        if (lseek(fd, offset, SEEK_SET) != offset || !write_all(fd, p, 4 * len))
            return false;
    }
    // Setting the full length makes trailing empty stretches holes and lets header_fault's length
    // check pass when the file is read back.
    return ftruncate(fd, static_cast<off_t>(sym4d_header_bytes + 4 * n)) == 0;
}

} // namespace

uint64_t sym4d_cells(int channels)
{
    // Cells of a cube with i <= j <= k <= l, that is multisets of four channels: C(channels + 3,
    // 4), e.g. 10 channels give 715.
    return channels > 0 ? binomial(static_cast<uint64_t>(channels) + 3, 4) : 0;
}

// Undoes sym4d_cell_index by taking l, then k, j and i, each the largest value whose binomial fits
// in what is left and not above the one before. E.g. at 7 with n 3: l = 2 (C(5,4) = 5, rest 2), k
// = 1 (rest 1), j = 1 (rest 0), i = 0.
void sym4d_cell_channels(uint64_t at, int n, int ch[4])
{
    uint64_t rest = at;
    ch[3] = coordinate(rest, 4, n - 1);
    rest -= binomial(static_cast<uint64_t>(ch[3]) + 3, 4);
    ch[2] = coordinate(rest, 3, ch[3]);
    rest -= binomial(static_cast<uint64_t>(ch[2]) + 2, 3);
    ch[1] = coordinate(rest, 2, ch[2]);
    rest -= binomial(static_cast<uint64_t>(ch[1]) + 1, 2);
    ch[0] = static_cast<int>(rest);
}

// A hole is not read: read through a mapping it would still take a page of memory.
std::vector<bool> sym4d_data_stretches(const std::string &path, uint64_t ncells)
{
    // Without hole information every stretch counts as used, which is also the result when the
    // file cannot be opened.
    std::vector<bool> used((ncells + sym4d_stretch_cells - 1) / sym4d_stretch_cells, true);
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return used;
    off_t size = static_cast<off_t>(sym4d_header_bytes + 4 * ncells);
    // ENXIO means no data follows the header, so every stretch stays unused; any other failure of
    // SEEK_DATA leaves them all used.
    off_t data = lseek(fd, static_cast<off_t>(sym4d_header_bytes), SEEK_DATA);
    if (data >= 0 || errno == ENXIO) {
        std::fill(used.begin(), used.end(), false);
        while (data >= 0 && data < size) {
            off_t hole = lseek(fd, data, SEEK_HOLE);
            if (hole < 0)
                hole = size;
            // first is the stretch of the run's first cell, last is one past its last cell with a
            // partial cell rounded up; every stretch starting before last is marked.
            uint64_t first = (static_cast<uint64_t>(data) - sym4d_header_bytes) / 4 / sym4d_stretch_cells;
            uint64_t last = (static_cast<uint64_t>(hole) - sym4d_header_bytes + 3) / 4;
            for (uint64_t st = first; st < used.size() && st * sym4d_stretch_cells < last; st++)
                used[st] = true;
            // The next run is sought from the end of this one until the end of the cells is
            // reached.
            data = hole < size ? lseek(fd, hole, SEEK_DATA) : -1;
        }
    }
    ::close(fd);
    return used;
}

// Maps the file only to validate its header, then unmaps it at once.
bool sym4d_file_channels(const std::string &path, int &channels, std::string &error)
{
    file_header h;
    size_t bytes = 0;
    void *m = map_file(path, false, h, bytes, error);
    if (!m)
        return false;
    munmap(m, bytes);
    channels = static_cast<int>(h.channels);
    return true;
}

// pwrite puts the header at offset 0 whatever the file position.
bool sym4d_write_header(int fd, int channels)
{
    file_header h = header_for(channels);
    return pwrite(fd, &h, sizeof h, 0) == static_cast<ssize_t>(sizeof h);
}

// Needs i <= j <= k <= l; e.g. (0,1,1,2) gives C(5,4) + C(3,3) + C(2,2) + 0 = 7.
uint64_t sym4d_cell_index(int i, int j, int k, int l)
{
    return binomial(static_cast<uint64_t>(l) + 3, 4) + binomial(static_cast<uint64_t>(k) + 2, 3) +
           binomial(static_cast<uint64_t>(j) + 1, 2) + static_cast<uint64_t>(i);
}

bool sym4d_parse(int channels, const char *file, const char *offset, const char *compression,
                 const char *max_fold, sym4d_params &p, std::string &error)
{
    int most = max_channels();
    if (channels < 1 || channels > most) {
        error = "sym4d: a hypercube of " + std::to_string(channels) + " channels is refused: up to " +
                std::to_string(most) + " fit in the " + std::to_string(sym4d_max_cells * 4 >> 20) +
                " MB a cube file may take; compress the words more";
        return false;
    }
    p.channels = channels;
    p.file = file ? file : "";
    if (p.file.empty()) {
        error = "sym4d: no hypercube file is named";
        return false;
    }
    // The three are parsed in order and stop at the first failure, whose message stays in error.
    return parse_int(offset, "offset", -65535, 65535, p.offset, error) &&
           parse_int(compression, "compression", 1, 65536, p.compression, error) &&
           parse_int(max_fold, "largest fold", 4, sym4d_max_words, p.max_fold, error);
}

bool sym4d_open(sym4d_cube &c, const sym4d_params &p, bool clear, std::string &error)
{
    c.params = p;
    c.ncells = sym4d_cells(p.channels);
    // A clear sort or a missing file starts an empty cube in memory; an existing file is mapped
    // copy-on-write.
    bool from_file = !clear && access(p.file.c_str(), F_OK) == 0;
    if (from_file) {
        file_header h;
        c.map = map_file(p.file, true, h, c.map_bytes, error);
        if (!c.map)
            return false;
        if (h.channels != static_cast<uint32_t>(p.channels)) {
            error = p.file + " holds a hypercube of " + std::to_string(h.channels) + " channels, the program's has " +
                    std::to_string(p.channels) + "; move it away or sort with -c";
            sym4d_close(c);
            return false;
        }
    } else {
        // An anonymous cube keeps the file's layout, header space included, so cells start at the
        // same offset either way; MAP_NORESERVE keeps an untouched cube from taking memory.
        c.map_bytes = sym4d_header_bytes + 4 * c.ncells;
        c.map = mmap(nullptr, c.map_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (c.map == MAP_FAILED) {
            c.map = nullptr;
            error = "sym4d: no memory for a hypercube of " + std::to_string(p.channels) + " channels";
            return false;
        }
    }
    c.cells = reinterpret_cast<uint32_t *>(static_cast<char *>(c.map) + sym4d_header_bytes);
    // A file's used stretches come from its data runs; a new cube has none until events mark them.
    c.used = from_file ? sym4d_data_stretches(p.file, c.ncells)
                       : std::vector<bool>((c.ncells + sym4d_stretch_cells - 1) / sym4d_stretch_cells, false);
    set_spectra(c, from_file);
    return true;
}

// Each word is shifted by offset and divided by compression, and only channels from 0 to channels
// - 1 are kept; e.g. offset 100, compression 2 and value 151 give channel 25. Words past
// sym4d_max_words are not looked at.
void sym4d_add_event(sym4d_cube &c, const uint16_t *values, int n)
{
    int ch[sym4d_max_words];
    int m = 0;
    const sym4d_params &p = c.params;
    for (int w = 0; w < n && w < sym4d_max_words; w++) {
        int v = values[w] - p.offset;
        if (v >= 0 && v / p.compression < p.channels)
            ch[m++] = v / p.compression;
    }
    // Only events with 4 to max_fold kept words are counted.
    if (m < 4 || m > p.max_fold)
        return;
    // Sorted so that every choice of positions i < j < k < l gives channels in the order
    // sym4d_cell_index needs; each of the C(m, 4) choices adds one to a cell, and repeated
    // channels hit the same cell more than once.
    std::sort(ch, ch + m);
    for (int l = 3; l < m; l++)
        for (int k = 2; k < l; k++)
            for (int j = 1; j < k; j++)
                for (int i = 0; i < j; i++) {
                    uint64_t at = sym4d_cell_index(ch[i], ch[j], ch[k], ch[l]);
                    // Marks the stretch so write_cells saves it and each_cell visits it.
                    c.used[at / sym4d_stretch_cells] = true;
                    uint32_t &cell = c.cells[at];
                    // A full cell is held at UINT32_MAX rather than wrapped, and the lost count is
                    // added to saturated.
                    if (cell == UINT32_MAX) {
                        c.saturated++;
                        continue;
                    }
                    // allocation gains 1 at channel l only when a cell turns from empty to filled,
                    // the same count set_spectra makes from a file.
                    if (cell++ == 0)
                        spectrum_add(c.allocation, ch[l], 1);
                }
    // each word is one of the four in C(m-1, 3) of the combinations
    uint64_t each = binomial(static_cast<uint64_t>(m - 1), 3);
    // E.g. m = 5: each kept word adds C(4, 3) = 4 to its channel.
    for (int w = 0; w < m; w++)
        spectrum_add(c.projection, ch[w], each);
}

bool sym4d_save(const sym4d_cube &c, std::string &error, bool sync)
{
    // The temporary file sits beside the cube, so the rename replaces it whole and a failed save
    // leaves the old file as it was.
    std::string tmp = c.params.file + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) {
        error = "sym4d: cannot write " + c.params.file + ": " + std::strerror(errno);
        return false;
    }
    file_header h = header_for(c.params.channels);
    bool ok = write_all(fd, &h, sizeof h) && write_cells(fd, c.cells, c.ncells, c.used) && fchmod(fd, 0644) == 0 &&
              (!sync || fsync(fd) == 0);
    // Keeps the errno of the first failing step before close can change it; close and rename
    // replace it only with their own failure.
    int why = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = errno;
    }
    if (ok && rename(tmp.c_str(), c.params.file.c_str()) != 0) {
        ok = false;
        why = errno;
    }
    if (!ok) {
        error = "sym4d: cannot write " + c.params.file + ": " + std::strerror(why);
        // On any failure the temporary file is removed and the old cube stays untouched.
        unlink(tmp.c_str());
    }
    return ok;
}

void sym4d_close(sym4d_cube &c)
{
    if (c.map)
        munmap(c.map, c.map_bytes);
    // With map cleared, a second call unmaps nothing.
    c.map = nullptr;
    c.cells = nullptr;
}

// The projection set_spectra builds, computed from a file mapped read-only and visiting only
// stretches with data.
bool sym4d_read_projection(const std::string &path, std::vector<uint64_t> &projection, std::string &error)
{
    file_header h;
    size_t bytes = 0;
    void *m = map_file(path, false, h, bytes, error);
    if (!m)
        return false;
    const uint32_t *cells = reinterpret_cast<const uint32_t *>(static_cast<const char *>(m) + sym4d_header_bytes);
    projection.assign(h.channels, 0);
    each_cell(cells, h.ncells, static_cast<int>(h.channels), sym4d_data_stretches(path, h.ncells),
              [&](int i, int j, int k, int l, uint32_t count) {
        for (int ch : {i, j, k, l})
            projection[static_cast<size_t>(ch)] += count;
    });
    munmap(m, bytes);
    return true;
}

bool sym4d_read_gated(const std::string &path, const int gates[3], std::vector<uint64_t> &spectrum,
                      std::string &error)
{
    file_header h;
    size_t bytes = 0;
    void *m = map_file(path, false, h, bytes, error);
    if (!m)
        return false;
    int n = static_cast<int>(h.channels);
    for (int g = 0; g < 3; g++) {
        // Every gate is checked before any cell is indexed.
        if (gates[g] < 0 || gates[g] >= n) {
            error = "the gate " + std::to_string(gates[g]) + " is outside the " + std::to_string(n) + " channels of " + path;
            munmap(m, bytes);
            return false;
        }
    }
    const uint32_t *cells = reinterpret_cast<const uint32_t *>(static_cast<const char *>(m) + sym4d_header_bytes);
    spectrum.assign(static_cast<size_t>(n), 0);
    for (int x = 0; x < n; x++) {
        // Each channel x reads the single cell of the three gates and x, sorted into i <= j <= k
        // <= l order; e.g. gates 5, 2, 9 and x = 4 read cell (2,4,5,9).
        int q[4] = {gates[0], gates[1], gates[2], x};
        std::sort(q, q + 4);
        spectrum[static_cast<size_t>(x)] = cells[sym4d_cell_index(q[0], q[1], q[2], q[3])];
    }
    munmap(m, bytes);
    return true;
}

} // namespace tarvik
