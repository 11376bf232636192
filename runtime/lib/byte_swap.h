// The bytes of each item reversed, for the host's byteswap, which the plug-ins call on every
// block they read (the test host uses it too). Two- and four-byte items, the ones the readers
// use, go eight bytes at a time: a loop over single bytes cost as much as the translation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvik::byte_order {

constexpr uint64_t low_bytes = 0x00FF00FF00FF00FFull;
constexpr uint64_t low_halves = 0x0000FFFF0000FFFFull;

inline uint64_t swap_pairs(uint64_t x)
{
    return ((x & low_bytes) << 8) | ((x >> 8) & low_bytes);
}

inline uint64_t swap_quads(uint64_t x)
{
    x = swap_pairs(x);
    return ((x & low_halves) << 16) | ((x >> 16) & low_halves);
}

// The items in eight-byte steps, whatever the alignment; the rest an item at a time.
template <uint64_t (*swap)(uint64_t)>
inline size_t swap_eights(unsigned char *bytes, size_t n)
{
    size_t at = 0;
    for (; at + 8 <= n; at += 8) {
        uint64_t x;
        std::memcpy(&x, bytes + at, 8);
        x = swap(x);
        std::memcpy(bytes + at, &x, 8);
    }
    return at;
}

inline void swap_items(unsigned char *bytes, size_t count, size_t size)
{
    for (size_t i = 0; i < count; i++, bytes += size)
        for (size_t lo = 0, hi = size - 1; lo < hi; lo++, hi--) {
            unsigned char t = bytes[lo];
            bytes[lo] = bytes[hi];
            bytes[hi] = t;
        }
}

inline void swap_bytes(void *buffer, int count, int size)
{
    if (!buffer || count <= 0 || size <= 1)
        return;
    auto *bytes = static_cast<unsigned char *>(buffer);
    auto n = static_cast<size_t>(count), width = static_cast<size_t>(size);
    size_t done = 0;
    if (size == 2)
        done = swap_eights<swap_pairs>(bytes, n * 2);
    else if (size == 4)
        done = swap_eights<swap_quads>(bytes, n * 4);
    swap_items(bytes + done, n - done / width, width);
}

} // namespace tarvik::byte_order
