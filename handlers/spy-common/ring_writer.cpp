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
    // The reader's pid stays: a reader already waiting on the file goes on reading.
    for (size_t at : {spy_count_at, spy_read_at, spy_write_at})
        field(w, at).store(0, std::memory_order_release);
    for (int k = 0; k < spy_slots; k++)
        field(w, spy_lengths_at + 4 * static_cast<size_t>(k)).store(0, std::memory_order_release);
    w.count = 0;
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
