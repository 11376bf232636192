#include "ring_writer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "spy_ring.h"

namespace {

std::atomic_ref<int32_t> field(const ring_writer &w, size_t at)
{
    return std::atomic_ref<int32_t>(*reinterpret_cast<int32_t *>(w.base + at));
}

void reset(ring_writer &w, int32_t count)
{
    field(w, spy_count_at).store(count, std::memory_order_release);
    field(w, spy_write_at).store(count % spy_slots, std::memory_order_release);
    field(w, spy_read_at).store(count % spy_slots, std::memory_order_release);
    w.count = static_cast<uint32_t>(count);
}

// A writer goes on from where the last one left the ring, so that a reader already open keeps
// its place in the count; a ring whose fields disagree starts empty. The reader's pid stays.
void take_up(ring_writer &w)
{
    auto count = static_cast<uint32_t>(field(w, spy_count_at).load(std::memory_order_acquire));
    int32_t write = field(w, spy_write_at).load(std::memory_order_acquire);
    int32_t read = field(w, spy_read_at).load(std::memory_order_acquire);
    bool sound = write >= 0 && write < spy_slots && read >= 0 && read < spy_slots &&
                 static_cast<int32_t>(count % spy_slots) == write;
    if (!sound) {
        reset(w, 0);
        return;
    }
    w.count = count;
}

} // namespace

bool ring_writer_open(ring_writer &w, const std::string &path, std::string &error)
{
    ring_writer_close(w);
    w.fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (w.fd < 0 || ftruncate(w.fd, static_cast<off_t>(spy_ring_bytes)) != 0) {
        error = "cannot make ring file " + path + ": " + std::strerror(errno);
        ring_writer_close(w);
        return false;
    }
    void *map = mmap(nullptr, spy_ring_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, w.fd, 0);
    if (map == MAP_FAILED) {
        error = "cannot map ring file " + path + ": " + std::strerror(errno);
        ring_writer_close(w);
        return false;
    }
    w.base = static_cast<char *>(map);
    take_up(w);
    return true;
}

void ring_writer_close(ring_writer &w)
{
    if (w.base)
        munmap(w.base, spy_ring_bytes);
    if (w.fd >= 0)
        close(w.fd);
    w = ring_writer{};
}

bool ring_writer_full(const ring_writer &w)
{
    int32_t read = field(w, spy_read_at).load(std::memory_order_acquire);
    return static_cast<int32_t>((w.count + 1) % spy_slots) == read;
}

void ring_writer_put(ring_writer &w, const char *data, int nbytes)
{
    size_t slot = w.count % spy_slots;
    // The count that says this slot's old block may be overwritten is seen before the new bytes:
    // a reader copying the old block then finds the count moved and drops its copy.
    std::atomic_thread_fence(std::memory_order_release);
    int n = nbytes < 0 ? 0 : nbytes > spy_slot_bytes ? spy_slot_bytes : nbytes;
    std::memcpy(w.base + spy_slots_at + slot * spy_slot_bytes, data, static_cast<size_t>(n));
    field(w, spy_lengths_at + 4 * slot).store(n, std::memory_order_release);
    w.count++;
    field(w, spy_count_at).store(static_cast<int32_t>(w.count), std::memory_order_release);
    field(w, spy_write_at).store(static_cast<int32_t>(w.count % spy_slots), std::memory_order_release);
}

void ring_writer_set(ring_writer &w, size_t at, int32_t value)
{
    field(w, at).store(value, std::memory_order_release);
    if (at == spy_count_at)
        w.count = static_cast<uint32_t>(value);
}

int32_t ring_writer_get(const ring_writer &w, size_t at)
{
    return field(w, at).load(std::memory_order_acquire);
}
