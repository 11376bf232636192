// Descriptor output that the sorter and the tarvik command share.
#pragma once

#include <cstddef>

namespace tarvik {

// Writes all n bytes, retrying short writes and interrupted calls; false on an error, with errno
// set by write.
bool write_all(int fd, const void *data, size_t n);

} // namespace tarvik
