/*
 * Maps a sort directory's live spectra file and checks its header and every table entry before any
 * pointer into the mapping is made; the counters the sort keeps changing are read with atomic
 * loads. read_current_spectra and settle_live_spectra both open a live_view, take counts only from
 * a running file, copy them into owned buffers and append the saved spectra whose names the live
 * file lacks. settle_live_spectra writes that merged set into spectra.tvk before
 * discard_live_spectra unlinks the live file, so the live counts are dropped only once they are
 * saved. directory_lock_holder tells a running sort from a killed one by the pid that holds a lock
 * on the directory's lock file.
 */
#include "live_spectra.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "directory_lock.h"

namespace tarvik {
namespace {

// Callers must already know the mapping holds a whole header; open checks the file's size before
// it calls this.
const live_header &header_of(const unsigned char *map)
{
    return *reinterpret_cast<const live_header *>(map);
}

// A relaxed atomic load, so a counter the sort stores meanwhile is read whole, with no ordering
// against the other fields.
uint64_t load64(const uint64_t &v)
{
    return __atomic_load_n(&v, __ATOMIC_RELAXED);
}

// An entry is trusted only as far as it describes a spectrum the runtime could have laid out
// and its channels lie inside the file, after the table.
bool entry_sound(const live_entry &e, uint64_t table_end, uint64_t file_bytes, spectrum_def &d)
{
    // Bounded by the array: a name filling all of it has no terminator and is refused, as is an
    // empty one.
    size_t len = strnlen(e.name, sizeof e.name);
    if (len == 0 || len == sizeof e.name)
        return false;
    d.name.assign(e.name, len);
    d.type = e.type;
    d.precision = e.precision;
    d.disc = e.disc;
    for (int i = 0; i < 3; i++) {
        d.chans[i] = e.chans[i];
        d.base[i] = e.base[i];
    }
    if (d.type < 0 || d.type > 4 || (d.precision != 1 && d.precision != 2 && d.precision != 4) ||
        (d.disc != 0 && d.disc != 1) || d.chans[0] < 0 || d.chans[1] < 0 || d.chans[2] < 0)
        return false;
    // The bound is checked before the cast to long long, and the space must be a whole number of
    // channels: precision 4 with space 10 is refused.
    if (e.space > static_cast<uint64_t>(max_spectrum_bytes) || e.space % static_cast<uint64_t>(d.precision) != 0)
        return false;
    d.space = static_cast<long long>(e.space);
    if (!spectrum_size_problem(d).empty())
        return false;
    // The subtraction comes after offset <= file_bytes, so it cannot wrap where offset + space
    // could overflow; with a 4096-byte file, offset 4000 and space 200, 200 > 96 refuses the
    // entry.
    return e.offset >= table_end && e.offset <= file_bytes && e.space <= file_bytes - e.offset;
}

std::string why_damaged(const std::string &path, const std::string &what)
{
    return path + " is damaged (" + what + "); move it away";
}

// Opened once per path and kept: closing any descriptor of the lock file would drop a lock this
// process holds on it (tarvik merge reads the directory it writes).
int lock_file_descriptor(const std::string &dir)
{
    // Descriptors are never closed and stay for the life of the process; a failed open is not
    // cached, so the next call tries again.
    static std::map<std::string, int> opened;
    auto it = opened.find(dir);
    if (it != opened.end())
        return it->second;
    int fd = ::open((dir + "/" + lock_file_name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        opened[dir] = fd;
    return fd;
}

} // namespace

bool live_view::open(const std::string &path, std::string &error, bool writable)
{
    close();
    error.clear();
    int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        // A missing file returns false with an empty error, which callers take as "no live file";
        // any other failure gets a message.
        if (errno != ENOENT)
            error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // The size is checked before mapping, so the header read below lies inside the mapping.
    if (!regular || st.st_size < static_cast<off_t>(sizeof(live_header))) {
        ::close(fd);
        error = why_damaged(path, regular ? "shorter than its header" : "not a regular file");
        return false;
    }
    void *p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | (writable ? PROT_WRITE : 0), MAP_SHARED,
                     fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) {
        error = "cannot map " + path + ": " + std::strerror(errno);
        return false;
    }
    map_ = static_cast<unsigned char *>(p);
    bytes_ = static_cast<size_t>(st.st_size);
    writable_ = writable;
    const live_header &h = header_of(map_);
    std::string what;
    // The count bound divides instead of multiplying, so a huge count cannot overflow; passing it
    // keeps table_end within the file.
    if (std::memcmp(h.magic, live_magic, sizeof live_magic) != 0 || h.version != live_version)
        what = "not a live spectra file of this version";
    else if (h.file_bytes != bytes_)
        what = "its length is not the one its header gives";
    else if (h.table_offset < sizeof(live_header) || h.table_offset > bytes_ ||
             h.count > (bytes_ - h.table_offset) / sizeof(live_entry))
        what = "its table lies outside the file";
    uint64_t table_end = h.table_offset + uint64_t(h.count) * sizeof(live_entry);
    std::set<std::string> names;
    for (uint32_t i = 0; what.empty() && i < h.count; i++) {
        live_entry e;
        // Copied out because table_offset need not be aligned for a live_entry.
        std::memcpy(&e, map_ + h.table_offset + i * sizeof(live_entry), sizeof e);
        live_spectrum s;
        if (!entry_sound(e, table_end, bytes_, s.def) || !names.insert(s.def.name).second) {
            what = "at spectrum " + std::to_string(i + 1) + " of " + std::to_string(h.count);
            break;   // an unsound entry's offset may point anywhere: no pointer is made from it
        }
        s.data = map_ + e.offset;
        spectra_.push_back(std::move(s));
    }
    if (!what.empty()) {
        // Also unmaps and drops the spectra already pushed, so a failed open leaves an empty view.
        close();
        error = why_damaged(path, what);
        return false;
    }
    return true;
}

void live_view::close()
{
    if (map_)
        ::munmap(map_, bytes_);
    map_ = nullptr;
    bytes_ = 0;
    writable_ = false;
    spectra_.clear();
}

unsigned char *live_view::writable_data(const live_spectrum &s) const
{
    if (!writable_ || !s.data)
        return nullptr;
    // The same byte as s.data, without const; null for a read-only view or a spectrum with no
    // data.
    return map_ + (s.data - map_);
}

uint32_t live_view::state() const
{
    // An acquire load, read anew on each call; a closed view reads as finished.
    return map_ ? __atomic_load_n(&header_of(map_).state, __ATOMIC_ACQUIRE) : live_finished;
}

long live_view::pid() const
{
    return map_ ? static_cast<long>(header_of(map_).pid) : 0;
}

uint64_t live_view::blocks() const
{
    return map_ ? load64(header_of(map_).blocks) : 0;
}

uint64_t live_view::events() const
{
    return map_ ? load64(header_of(map_).events) : 0;
}

const live_spectrum *live_view::find(const std::string &name) const
{
    // Only the wanted name is lowered; the names from the file are compared exactly as they stand.
    std::string want = lower_case(name);
    for (const live_spectrum &s : spectra_)
        if (s.def.name == want)
            return &s;
    return nullptr;
}

long directory_lock_holder(const std::string &dir)
{
    int fd = lock_file_descriptor(dir);
    if (fd < 0)
        return 0;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    // F_GETLK with a zeroed write-lock probe covers the whole file; a lock held by this process
    // itself does not conflict, so it reports 0.
    return ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK ? probe.l_pid : 0;
}

namespace {

// The live spectra first, then the saved ones the live file does not name.
void add_saved_missing(std::vector<stored_spectrum> &into, std::vector<stored_spectrum> &saved)
{
    std::set<std::string> have;
    for (const stored_spectrum &s : into)
        have.insert(s.def.name);
    // The spectra taken are moved out of SAVED, leaving those entries empty.
    for (stored_spectrum &s : saved)
        if (!have.count(s.def.name))
            into.push_back(std::move(s));
}

void copy_live(const live_view &v, std::vector<stored_spectrum> &into)
{
    for (const live_spectrum &l : v.spectra()) {
        stored_spectrum s;
        s.def = l.def;
        // Copies space bytes from the mapping, a snapshot of counts that may still be changing.
        s.data.assign(l.data, l.data + l.def.space);
        into.push_back(std::move(s));
    }
}

} // namespace

bool read_current_spectra(const std::string &dir, current_spectra &out, std::string &error)
{
    // Reset first, so a failure leaves no spectra from an earlier call.
    out = {};
    live_view v;
    bool live = v.open(dir + "/" + live_file_name, error);
    if (!live && !error.empty())
        return false;
    std::vector<stored_spectrum> saved;
    // A starting, finished or crashed live file is passed over for the saved spectra alone.
    if (!live || v.state() != live_running)
        return load_spectra_file(dir + "/" + spectra_file_name, out.spectra, error);
    copy_live(v, out.spectra);
    out.pid = v.pid();
    out.blocks = v.blocks();
    out.events = v.events();
    // No lock holder gives 0, which differs from the file's pid, so the counts are taken as a
    // killed sort's.
    out.origin = directory_lock_holder(dir) == out.pid ? spectra_origin::running_sort : spectra_origin::ended_sort;
    if (!load_spectra_file(dir + "/" + spectra_file_name, saved, error))
        return false;
    add_saved_missing(out.spectra, saved);
    return true;
}

bool settle_live_spectra(const std::string &dir, bool &adopted, long &pid, std::string &error)
{
    adopted = false;
    pid = 0;
    std::string path = dir + "/" + live_file_name;
    live_view v;
    // A missing file returns true with nothing adopted; a damaged one returns false and is kept.
    if (!v.open(path, error))
        return error.empty();
    if (v.state() == live_running) {
        std::vector<stored_spectrum> all, saved;
        copy_live(v, all);
        std::string file = dir + "/" + spectra_file_name;
        if (!load_spectra_file(file, saved, error))
            return false;
        add_saved_missing(all, saved);
        std::vector<spectrum_ref> refs;
        // The refs point into ALL, which must outlive the save.
        for (const stored_spectrum &s : all)
            refs.push_back({&s.def, s.data.data()});
        // Returning here skips the discard, so the live file survives a failed save.
        if (!save_spectra_file(file, refs, error))
            return false;
        adopted = true;
        pid = v.pid();
    }
    // The mapping is dropped before the file is removed.
    v.close();
    return discard_live_spectra(dir, error);
}

bool discard_live_spectra(const std::string &dir, std::string &error)
{
    std::string path = dir + "/" + live_file_name;
    // ENOENT counts as success, so discarding twice does no harm.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = "cannot remove " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace tarvik
