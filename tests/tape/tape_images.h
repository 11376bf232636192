// Test fixture: tape images written through the device layer, a record or a tape mark at a time.
#pragma once

#include <string>
#include <vector>

#include "tape_device.h"

namespace tape_images {

// A tape mark where a record would stand.
inline const std::string mark;

// Writes the records (mark for a tape mark) as a new image at path; false on failure.
inline bool write_image(const std::string &path, const std::vector<std::string> &records)
{
    tape_device d;
    if (tape_image_open(&d, path.c_str(), 2) < 0)
        return false;
    bool ok = true;
    for (const std::string &r : records)
        ok = ok && (r.empty() ? tape_op(&d, tape_weof, 1) : tape_write(&d, r.data(), static_cast<int>(r.size()))) >= 0;
    tape_device_close(&d);
    return ok;
}

// A record of n bytes, each the low byte of its tag plus its position, so that records differ.
inline std::string filled(int n, int tag)
{
    std::string r(static_cast<size_t>(n), '\0');
    for (int i = 0; i < n; i++)
        r[static_cast<size_t>(i)] = static_cast<char>(tag + i);
    return r;
}

} // namespace tape_images
