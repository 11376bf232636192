#include "live_arena.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tarvik {
namespace {

constexpr uint64_t page = 4096;
// A file mapping takes a fault per page where private memory takes one per huge page: an arena up
// to this size is mapped in whole at the start, in one pass of the kernel, which keeps a sort that
// spreads its counts over a large matrix as fast as before. A larger arena is mostly never
// touched (big 3-D spectra), so its pages come as the counts reach them.
constexpr uint64_t populate_limit = uint64_t(256) << 20;

std::string directory;
bool wanted = false;
std::string path;                    // of the live file once made
unsigned char *map = nullptr;
size_t map_bytes = 0;
live_header *volatile header = nullptr;
bool finished = false;

uint64_t round_up(uint64_t n)
{
    return (n + page - 1) / page * page;
}

live_entry entry_of(const spectrum_def &d, uint64_t offset)
{
    live_entry e {};
    std::memcpy(e.name, d.name.data(), std::min(d.name.size(), sizeof e.name - 1));
    e.type = d.type;
    e.precision = d.precision;
    e.disc = d.disc;
    for (int i = 0; i < 3; i++) {
        e.chans[i] = d.chans[i];
        e.base[i] = d.base[i];
    }
    e.space = static_cast<uint64_t>(d.space);
    e.offset = offset;
    return e;
}

// The header and the table, where spectra_setup will place each spectrum: in "specinfo" order
// within its area.
void write_layout(const std::vector<spectrum_def> &defs, const live_header &h)
{
    uint64_t next[2] = {h.area_offset[0], h.area_offset[1]};
    for (size_t i = 0; i < defs.size(); i++) {
        const spectrum_def &d = defs[i];
        live_entry e = entry_of(d, next[d.disc]);
        next[d.disc] += static_cast<uint64_t>(d.space);
        std::memcpy(map + h.table_offset + i * sizeof(live_entry), &e, sizeof e);
    }
    std::memcpy(map, &h, sizeof h);
    header = reinterpret_cast<live_header *>(map);
}

pid_t owner = 0;   // a child a USER routine forks must not remove its parent's file as it exits

// A process that ends before the sort has finished (a refused sort) has sorted nothing of its own.
void discard_at_exit()
{
    if (!path.empty() && !finished && ::getpid() == owner)
        ::unlink(path.c_str());
}

// A shared mapping that cannot get a block on disc when the sort first touches a page kills the
// sort with SIGBUS, so the file system must have room for all of it. The room is checked, not
// taken (posix_fallocate): writing into reserved but unwritten blocks doubles the cost of a sort
// that spreads its counts over a large matrix.
bool make_file(const std::string &temp, int fd, uint64_t total, std::string &error)
{
    struct statvfs fs {};
    int e = ::fstatvfs(fd, &fs) != 0 ? errno : 0;
    if (e == 0 && uint64_t(fs.f_bavail) * fs.f_frsize < total + total / 8) {
        error = "no room for " + std::to_string(total) + " bytes of live spectra in " + temp;
        return false;
    }
    e = e ? e : ::ftruncate(fd, static_cast<off_t>(total)) != 0 ? errno : 0;
    if (e == 0) {
        int populate = total <= populate_limit ? MAP_POPULATE : 0;
        void *p = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED | populate, fd, 0);
        if (p != MAP_FAILED) {
            map = static_cast<unsigned char *>(p);
            map_bytes = total;
            return true;
        }
        e = errno;
    }
    error = "cannot make " + temp + " of " + std::to_string(total) + " bytes: " + std::strerror(e);
    return false;
}

} // namespace

void live_arena_enable(const std::string &dir)
{
    directory = dir;
    wanted = !dir.empty();
}

bool live_arena_enabled()
{
    return wanted;
}

bool live_arena_active()
{
    return map != nullptr;
}

bool live_arena_create(const std::vector<spectrum_def> &defs, const size_t bytes[2], void *areas[2],
                       std::string &error)
{
    live_arena_release();
    live_header h {};
    std::memcpy(h.magic, live_magic, sizeof live_magic);
    h.version = live_version;
    h.state = live_starting;
    h.pid = ::getpid();
    h.count = static_cast<uint32_t>(defs.size());
    h.table_offset = sizeof(live_header);
    h.area_offset[0] = round_up(h.table_offset + defs.size() * sizeof(live_entry));
    h.area_bytes[0] = bytes[0];
    h.area_offset[1] = round_up(h.area_offset[0] + bytes[0]);
    h.area_bytes[1] = bytes[1];
    h.file_bytes = round_up(h.area_offset[1] + bytes[1]);
    std::string temp = directory + "/" + live_file_name + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot create " + temp + ": " + std::strerror(errno);
        return false;
    }
    bool made = ::fchmod(fd, 0644) == 0 && make_file(temp, fd, h.file_bytes, error);
    ::close(fd);
    if (made) {
        write_layout(defs, h);
        path = directory + "/" + live_file_name;
        made = ::rename(temp.c_str(), path.c_str()) == 0;
        if (!made)
            error = "cannot rename " + temp + ": " + std::strerror(errno);
    }
    if (!made) {
        ::unlink(temp.c_str());
        live_arena_release();
        return false;
    }
    for (int k = 0; k < 2; k++)
        areas[k] = map + h.area_offset[k];
    static bool registered = false;
    if (!registered)
        registered = std::atexit(discard_at_exit) == 0;
    finished = false;
    owner = ::getpid();
    return true;
}

void live_arena_set_state(live_state state)
{
    live_header *h = header;
    if (h)
        __atomic_store_n(&h->state, static_cast<uint32_t>(state), __ATOMIC_RELEASE);
}

void live_arena_progress(uint64_t blocks, uint64_t events)
{
    live_header *h = header;
    if (h) {
        __atomic_store_n(&h->blocks, blocks, __ATOMIC_RELAXED);
        __atomic_store_n(&h->events, events, __ATOMIC_RELAXED);
    }
}

void live_arena_finish(bool saved)
{
    if (!map)
        return;
    finished = true;
    if (saved) {
        live_arena_set_state(live_finished);
        ::unlink(path.c_str());
    }
}

bool live_arena_leave()
{
    if (!map)
        return false;
    finished = true;
    live_arena_set_state(live_finished);
    return true;
}

void live_arena_release()
{
    header = nullptr;
    if (map)
        ::munmap(map, map_bytes);
    map = nullptr;
    map_bytes = 0;
}

} // namespace tarvik
