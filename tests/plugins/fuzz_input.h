// Test fixture for the fuzz targets: the in-memory file and a reader of the fuzz input's fields.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "memory_file.h"

// Takes fields off the front of the input; what is left over when it runs out is zero.
struct fuzz_input {
    const uint8_t *data;
    size_t size;

    unsigned byte()
    {
        if (size == 0)
            return 0;
        size--;
        return *data++;
    }
    unsigned word() { return byte() | byte() << 8; }
    // The next n bytes, or what is left.
    std::string take(size_t n)
    {
        n = n < size ? n : size;
        std::string s(reinterpret_cast<const char *>(data), n);
        data += n;
        size -= n;
        return s;
    }
};
