#include "spy_ring.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct ring_stream {
    int fd = -1;
    char *base = nullptr;
    uint32_t next = 0;              // the sequence number of the block at the read index
    int read_index = 0;             // our own copy: the file's may be damaged under us
    unsigned long long skipped = 0;
    bool warned = false;            // a damaged ring is reported once per open
};

ring_stream streams[spy_streams];

bool in_range(int stream)
{
    return stream >= 1 && stream <= spy_streams;
}

// A message printed as a system error, with an errno that fits it rather than a stale one.
void say(const char *text, int error)
{
    errno = error;
    std::perror(text);
}

std::atomic_ref<int32_t> field(const ring_stream &s, size_t at)
{
    return std::atomic_ref<int32_t>(*reinterpret_cast<int32_t *>(s.base + at));
}

int32_t load(const ring_stream &s, size_t at)
{
    return field(s, at).load(std::memory_order_acquire);
}

void store(const ring_stream &s, size_t at, int32_t value)
{
    field(s, at).store(value, std::memory_order_release);
}

// The first sequence number at or below count whose slot is the given index.
uint32_t anchor(uint32_t count, int index)
{
    return count - ((count - static_cast<uint32_t>(index)) & (spy_slots - 1));
}

// The count of skipped blocks outlives the mapping, for the host's last progress line.
void release(ring_stream &s)
{
    if (s.base)
        munmap(s.base, spy_ring_bytes);
    if (s.fd >= 0)
        close(s.fd);
    unsigned long long skipped = s.skipped;
    s = ring_stream{};
    s.skipped = skipped;
}

void report_damage(ring_stream &s, const char *what, long value)
{
    if (!s.warned)
        std::fprintf(stderr, "sortSpyRead - damaged shared file: %s %ld\n", what, value);
    s.warned = true;
}

// The writer may shrink the file under us; touching the mapping past its end would kill the sort.
bool still_whole(const ring_stream &s)
{
    struct stat st {};
    return fstat(s.fd, &st) == 0 && static_cast<size_t>(st.st_size) >= spy_ring_bytes;
}

// The writer's indices at one moment, and whether it keeps a count that agrees with them.
struct ring_view {
    int write_index;
    uint32_t count;
    bool counted;
};

bool take_view(ring_stream &s, ring_view &v)
{
    int32_t w = 0, again = 0;
    for (int tries = 0; tries < 4; tries++) {
        w = load(s, spy_write_at);
        v.count = static_cast<uint32_t>(load(s, spy_count_at));
        again = load(s, spy_write_at);
        if (w == again)
            break;
    }
    if (w < 0 || w >= spy_slots) {
        report_damage(s, "write index", w);
        return false;
    }
    v.write_index = w;
    // Between its count and its index the writer is one block ahead in the count.
    v.counted = v.count != 0 && ((v.count - static_cast<uint32_t>(w)) & (spy_slots - 1)) <= 1 && w == again;
    return true;
}

void advance(ring_stream &s, bool counted)
{
    s.next++;
    s.read_index = counted ? static_cast<int>(s.next & (spy_slots - 1)) : (s.read_index + 1) % spy_slots;
    store(s, spy_read_at, s.read_index);
}

// Positions the reader at the next block it can still have; false when the ring is empty.
bool find_block(ring_stream &s, const ring_view &v)
{
    if (!v.counted) {
        s.next = anchor(v.count, s.read_index);
        return s.read_index != v.write_index;
    }
    uint32_t behind = v.count - s.next;
    if (behind > 0x80000000u) {     // the writer started a new count: take up from our index
        s.next = anchor(v.count, s.read_index);
        behind = v.count - s.next;
    }
    if (behind == 0)
        return false;
    // The slot after the newest block may be the one the writer is filling now.
    constexpr uint32_t intact = spy_slots - 1;
    if (behind > intact) {
        s.skipped += behind - intact;
        s.next = v.count - intact;
    }
    s.read_index = static_cast<int>(s.next & (spy_slots - 1));
    return true;
}

// Copies the block at the read index. -2 when the writer overwrote it during the copy or its
// length is damaged (the block is passed over), else its length.
int copy_block(ring_stream &s, const ring_view &v, char *buffer, int maxlen)
{
    int32_t length = load(s, spy_lengths_at + 4 * static_cast<size_t>(s.read_index));
    if (length < 0 || length > spy_slot_bytes) {
        report_damage(s, "block length", length);
        return -2;
    }
    int n = length < maxlen ? length : maxlen;
    std::memcpy(buffer, s.base + spy_slots_at + static_cast<size_t>(s.read_index) * spy_slot_bytes,
                static_cast<size_t>(n));
    std::atomic_thread_fence(std::memory_order_acquire);
    uint32_t now = static_cast<uint32_t>(load(s, spy_count_at));
    if (v.counted && now - s.next >= spy_slots && now - s.next < 0x80000000u)
        return -2;
    return length;
}

} // namespace

std::string spy_ring_path(int stream)
{
    const char *dir = std::getenv("TARVIK_SPY_DIR");
    return std::string(dir && *dir ? dir : "/var/tmp") + "/sort-spy-stream" + std::to_string(stream);
}

int sortSpyOpen(int stream)
{
    if (!in_range(stream)) {
        say("sortSpyOpen - stream number out of range", EINVAL);
        return -1;
    }
    ring_stream &s = streams[stream - 1];
    release(s);
    s.fd = open(spy_ring_path(stream).c_str(), O_RDWR);
    if (s.fd < 0) {
        std::perror("sortSpyOpen - failed to open shared file");
        return -1;
    }
    if (!still_whole(s)) {
        std::fprintf(stderr, "sortSpyOpen - shared file %s is shorter than a ring (%zu bytes)\n",
                     spy_ring_path(stream).c_str(), spy_ring_bytes);
        release(s);
        return -1;
    }
    void *map = mmap(nullptr, spy_ring_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, s.fd, 0);
    if (map == MAP_FAILED) {
        std::perror("sortSpyOpen - failed to mmap shared file");
        release(s);
        return -1;
    }
    s.base = static_cast<char *>(map);
    int32_t r = load(s, spy_read_at);
    s.read_index = r >= 0 && r < spy_slots ? r : 0;
    s.next = anchor(static_cast<uint32_t>(load(s, spy_count_at)), s.read_index);
    store(s, spy_pid_at, static_cast<int32_t>(getpid()));
    return 0;
}

int sortSpyRead(int stream, char *buffer, int maxlen)
{
    if (!in_range(stream)) {
        say("sortSpyRead - stream number out of range", EINVAL);
        return -1;
    }
    ring_stream &s = streams[stream - 1];
    if (!s.base) {
        std::fprintf(stderr, "sortSpyRead - stream not open\n");
        return -1;
    }
    if (!still_whole(s)) {
        report_damage(s, "file shorter than a ring, bytes missing", 0);
        return -1;
    }
    // Each pass either returns or passes over one block, and the ring holds at most 64.
    for (int pass = 0; pass <= spy_slots; pass++) {
        ring_view v{};
        if (!take_view(s, v))
            return -1;
        if (!find_block(s, v))
            return 0;
        if (maxlen <= 0)
            return maxlen;
        int length = copy_block(s, v, buffer, maxlen);
        if (length == -2)
            s.skipped++;
        advance(s, v.counted);
        if (length != -2)
            return length;
    }
    return 0;
}

int sortSpyClose(int stream)
{
    if (!in_range(stream)) {
        say("sortSpyClose - stream number out of range", EINVAL);
        return -1;
    }
    ring_stream &s = streams[stream - 1];
    if (s.base && !still_whole(s)) {
        std::fprintf(stderr, "sortSpyClose - shared file is shorter than a ring; not unregistered\n");
        release(s);
        return -1;
    }
    if (!s.base || load(s, spy_pid_at) != static_cast<int32_t>(getpid())) {
        say("sortSpyClose - stream not open", EBADF);
        release(s);    // our own mapping, whoever the file now names as its reader
        return -1;
    }
    store(s, spy_pid_at, 0);
    struct flock unlock {};
    unlock.l_type = F_UNLCK;
    unlock.l_whence = SEEK_SET;
    int rc = 0;
    if (fcntl(s.fd, F_SETLK, &unlock) != 0) {
        std::perror("sortSpyClose - failed to unlock shared file");
        rc = -1;
    }
    release(s);
    return rc;
}

unsigned long long spy_ring_skipped(int stream)
{
    return in_range(stream) ? streams[stream - 1].skipped : 0;
}
