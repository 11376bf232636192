// Descriptor output that the sorter and the tarvik command share.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

namespace tarvik {

// Writes all n bytes, retrying short writes and interrupted calls; false on an error, with errno
// set by write.
bool write_all(int fd, const void *data, size_t n);

// write_all at a given offset, leaving the descriptor's own offset alone.
bool pwrite_all(int fd, const void *data, size_t n, off_t at);

// write_all for a large buffer at the descriptor's offset, the two halves written at once by two
// threads (copying into the page cache is most of a large save); the offset ends after the data.
bool write_all_in_halves(int fd, const void *data, size_t n);

// Calls fn(from, to) on two halves of [0, n) at once, cut at a multiple of `align`, when n is at
// least `least`; else fn(0, n) alone. For work on large spectra while a core would stay idle.
void in_halves(size_t n, size_t align, size_t least, const std::function<void(size_t, size_t)> &fn);

// Why path cannot be read as a setup file: empty for a regular file, and for a path that does not
// exist (each reader says what that means); else "PATH is a directory" or "PATH is not a regular
// file". A directory opens for reading and would read as an empty file.
std::string not_a_file(const std::string &path);

} // namespace tarvik
