// Descriptor output that the sorter and the tarvik command share.
#pragma once

#include <cstddef>
#include <string>

namespace tarvik {

// Writes all n bytes, retrying short writes and interrupted calls; false on an error, with errno
// set by write.
bool write_all(int fd, const void *data, size_t n);

// Why path cannot be read as a setup file: empty for a regular file, and for a path that does not
// exist (each reader says what that means); else "PATH is a directory" or "PATH is not a regular
// file". A directory opens for reading and would read as an empty file.
std::string not_a_file(const std::string &path);

} // namespace tarvik
