// Test fixture for the fuzz targets: an in-memory file with a short path, rewritten per input.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

struct memory_file {
    int fd = memfd_create("tarvik-fuzz", 0);
    std::string path = "/proc/self/fd/" + std::to_string(fd);

    void write(const uint8_t *data, size_t size) const
    {
        if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
            std::abort();
    }
};
