// The live spectra of a sort directory ("spectra.live"): the sort counts straight into a shared
// mapping of this file, so another process can read the counts at any moment, and they survive
// the sort being killed. The layout, the reading side, and what a reader makes of the file next
// to the saved spectra ("spectra.tvk") are here; the sort's side is live_arena.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "setup_files.h"
#include "spectra_file.h"

namespace tarvik {

inline const char *const live_file_name = "spectra.live";

// The life of a live file. A reader takes the counts only from a running one; a sort that ended
// without saving (killed) leaves it running, and the next sort adopts its counts.
enum live_state : uint32_t {
    live_starting = 0,   // the saved spectra are still being added in
    live_running = 1,    // the counts are the sort's (saved spectra included)
    live_finished = 2,   // saved in spectra.tvk; about to be removed
    live_crashed = 3,    // the sort program crashed: its counts are not to be kept
};

// The file starts with this header, in this machine's byte order (the file never leaves it),
// then `count` table entries from table_offset, then the memory and the disc spectra, each area
// starting on a page.
struct live_header {
    char magic[8];
    uint32_t version;
    uint32_t state;
    int64_t pid;
    uint64_t file_bytes;
    uint64_t table_offset;
    uint32_t count;
    uint32_t reserved;
    uint64_t area_offset[2];   // memory spectra, disc spectra
    uint64_t area_bytes[2];
    uint64_t blocks;           // sorted so far, for rates; updated with the progress
    uint64_t events;
};

struct live_entry {
    char name[max_spectrum_name_length + 1];   // zero-terminated
    int32_t type, precision, disc;
    int32_t chans[3];
    int32_t base[3];
    int32_t reserved;
    uint64_t space;
    uint64_t offset;   // of the channels, from the start of the file
};

constexpr char live_magic[8] = {'T', 'V', 'K', 'L', 'I', 'V', 'E', '1'};
constexpr uint32_t live_version = 1;

// A read-only mapping of a live file. The channels change under the reader while the sort runs;
// each is read whole (aligned), so a reader sees every channel as it was at some moment.
struct live_spectrum {
    spectrum_def def;
    const unsigned char *data = nullptr;
};

class live_view {
public:
    live_view() = default;
    ~live_view() { close(); }
    live_view(const live_view &) = delete;
    live_view &operator=(const live_view &) = delete;

    // Maps PATH and checks every field: false with a message when it is missing (error empty)
    // or damaged (error says how). WRITABLE maps it for changing the counts (of a sort that has
    // finished: the sum of a parallel sort is made in its first worker's file).
    bool open(const std::string &path, std::string &error, bool writable = false);
    void close();
    // The counts of S to change, in a view opened writable; else null.
    unsigned char *writable_data(const live_spectrum &s) const;

    uint32_t state() const;   // read anew at every call
    long pid() const;
    uint64_t blocks() const;
    uint64_t events() const;
    const std::vector<live_spectrum> &spectra() const { return spectra_; }
    const live_spectrum *find(const std::string &name) const;   // any case

private:
    unsigned char *map_ = nullptr;
    size_t bytes_ = 0;
    bool writable_ = false;
    std::vector<live_spectrum> spectra_;
};

// Where the counts a reader gets came from.
enum class spectra_origin {
    saved,         // spectra.tvk; no sort is counting
    running_sort,  // the live file of the sort that holds the directory now
    ended_sort,    // the live file of a sort that ended without saving (killed): the next sort adopts it
};

struct current_spectra {
    std::vector<stored_spectrum> spectra;
    spectra_origin origin = spectra_origin::saved;
    long pid = 0;                  // of the sort that counted them, for the live origins
    uint64_t blocks = 0, events = 0;
};

// The counts of DIR as they are now: the live file when a sort counts (or counted) into it,
// with the saved spectra it does not hold (those "specinfo" no longer defines), else the saved
// spectra. A missing file gives no spectra; false with a message when one is damaged.
bool read_current_spectra(const std::string &dir, current_spectra &out, std::string &error);

// The process holding DIR's lock (a sort or a merge), 0 when none.
long directory_lock_holder(const std::string &dir);

// For a process that holds DIR's lock: a live file left by a sort that ended without saving has
// its counts written into spectra.tvk and is removed; one left by a crash or an unfinished start
// is removed. `adopted` tells of the first (with the pid that counted). False with a message
// when the counts could not be saved (the live file is then kept).
bool settle_live_spectra(const std::string &dir, bool &adopted, long &pid, std::string &error);

// For a process that holds DIR's lock and has just replaced its saved spectra with counts that
// took in the live file's (tarvik merge): removes the live file.
bool discard_live_spectra(const std::string &dir, std::string &error);

} // namespace tarvik
