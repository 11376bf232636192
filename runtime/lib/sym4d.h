// The symmetrised four-fold coincidence hypercube of EXEC sym4d: every 4-combination of an
// event's words, sorted ascending, counts once in the cell (i, j, k, l), i <= j <= k <= l. Only
// those cells are kept, in a file of the sort directory that each sort adds to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvik {

// The file: a 32-byte header, then the cells as little-endian 32-bit counts.
//   8 magic "TVKSYM4D", 4 version 1, 4 channels N, 4 layout 1, 4 bytes per cell 4, 8 cell count
// Layout 1 orders the cells by l, then k, then j, then i: cell (i, j, k, l) is at
// C(l+3,4) + C(k+2,3) + C(j+1,2) + i, and there are C(N+3,4) of them.
constexpr char sym4d_magic[8] = {'T', 'V', 'K', 'S', 'Y', 'M', '4', 'D'};
constexpr size_t sym4d_header_bytes = 32;
constexpr uint32_t sym4d_version = 1;
constexpr uint32_t sym4d_layout = 1;
// 2 GiB of cells: 335 channels. The cells are touched only where events land, but a file of
// this size is read and written whole at every sort.
constexpr uint64_t sym4d_max_cells = uint64_t{1} << 29;
constexpr int sym4d_max_words = 64;   // an EXEC takes at most 64 arguments
// The file is read and written in stretches of this many cells (1 MiB); a stretch that no event
// counted into and that is a hole of the file is never touched.
constexpr uint64_t sym4d_stretch_cells = uint64_t{1} << 18;

struct sym4d_params {
    int channels = 0;       // per axis
    std::string file;       // relative to the sort directory
    int offset = 0;         // the word value of channel 0
    int compression = 1;    // word values per channel
    int max_fold = 0;       // events with more words in range are not counted
};

// A spectrum the cube keeps up to date: its channels and bytes per channel (1, 2 or 4).
struct sym4d_spectrum {
    unsigned char *data = nullptr;
    int channels = 0;
    int precision = 0;
};

struct sym4d_cube {
    sym4d_params params;
    uint32_t *cells = nullptr;
    uint64_t ncells = 0;
    void *map = nullptr;
    size_t map_bytes = 0;
    sym4d_spectrum projection;   // every counted cell adds 1 at each of its four channels
    sym4d_spectrum allocation;   // cells in use, by their highest channel l
    uint64_t saturated = 0;      // increments lost to a full cell
    std::vector<bool> used;      // per stretch: holds counts from the file or from this sort
};

uint64_t sym4d_cells(int channels);
uint64_t sym4d_cell_index(int i, int j, int k, int l);   // i <= j <= k <= l

// Reads the INIT texts (after the channel count) into params; false with a message.
bool sym4d_parse(int channels, const char *file, const char *offset, const char *compression,
                 const char *max_fold, sym4d_params &p, std::string &error);

// Maps the cube, with the counts of its file unless clear is set or there is no file; a file of
// another shape or a damaged one is refused. The projection and allocation are set from it.
bool sym4d_open(sym4d_cube &c, const sym4d_params &p, bool clear, std::string &error);

// One event's word values: those in range are counted when there are 4 to max_fold of them.
void sym4d_add_event(sym4d_cube &c, const uint16_t *values, int n);

// Writes the cube to its file through a temporary file and a rename; with sync, waits until the
// file is on disc (a -j worker's cube, added up and removed at once, need not).
bool sym4d_save(const sym4d_cube &c, std::string &error, bool sync = true);
void sym4d_close(sym4d_cube &c);

// The projection of a cube file: per channel, each cell's count times the times the channel
// is one of its four.
bool sym4d_read_projection(const std::string &path, std::vector<uint64_t> &projection, std::string &error);

// The spectrum gated on three channels: for each channel x, the count of the cell of a, b, c
// and x. False with a message for a gate outside the cube.
bool sym4d_read_gated(const std::string &path, const int gates[3], std::vector<uint64_t> &spectrum,
                      std::string &error);

// The channel count of a cube file whose header and length are sound; false with a message.
bool sym4d_file_channels(const std::string &path, int &channels, std::string &error);

// Per stretch of sym4d_stretch_cells cells: whether the file may hold counts there (a hole holds
// none). All of them where the file system cannot tell.
std::vector<bool> sym4d_data_stretches(const std::string &path, uint64_t ncells);

// The four channels i <= j <= k <= l of cell number `at` of a cube of n channels.
void sym4d_cell_channels(uint64_t at, int n, int ch[4]);

// Writes the header of a cube of n channels at the start of fd; false with errno set.
bool sym4d_write_header(int fd, int channels);

} // namespace tarvik
