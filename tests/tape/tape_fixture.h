// Small tape images for the library's tests: records, marks and labels byte by byte, a drive
// name mapped to a temporary image, and the records of an image read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ansi_labels.h"
#include "korvalis.h"

namespace tape_fixture {

using bytes = std::vector<unsigned char>;

inline void append_length(bytes &to, uint32_t n)
{
    for (int i = 0; i < 4; i++)
        to.push_back(static_cast<unsigned char>(n >> (8 * i)));
}

inline bytes record(const std::string &data)
{
    bytes r;
    append_length(r, static_cast<uint32_t>(data.size()));
    r.insert(r.end(), data.begin(), data.end());
    if (data.size() % 2)
        r.push_back(0);
    append_length(r, static_cast<uint32_t>(data.size()));
    return r;
}

inline bytes mark()
{
    return bytes(4, 0);
}

inline bytes image_of(std::initializer_list<bytes> parts)
{
    bytes all;
    for (const bytes &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

template <typename Label>
std::string text_of(const Label &label)
{
    return std::string(reinterpret_cast<const char *>(&label), sizeof label);
}

inline std::string vol1(const char *volume)
{
    ansi_vol1 l;
    build_vol1(&l, volume, "TESTER");
    return text_of(l);
}

inline std::string hdr1(const char *header, const char *name, long blocks = 0)
{
    std::tm date{};
    date.tm_year = 126;
    date.tm_yday = 0;
    ansi_hdr1 l;
    build_hdr1(&l, header, name, "RUNA", blocks, &date);
    return text_of(l);
}

inline std::string hdr2(const char *header, char format, int blen, int rlen, char blocked = ' ')
{
    ansi_hdr2 l;
    build_hdr2(&l, header, format, blen, rlen);
    if (blocked != ' ')
        l.blocked_records[0] = blocked;
    return text_of(l);
}

// A whole file: headers, the data blocks, trailers.
inline bytes file_of(const char *name, char format, int blen, int rlen, const std::vector<std::string> &blocks,
                     char blocked = ' ')
{
    bytes all = image_of({record(hdr1("HDR1", name)), record(hdr2("HDR2", format, blen, rlen, blocked)), mark()});
    for (const std::string &b : blocks) {
        bytes r = record(b);
        all.insert(all.end(), r.begin(), r.end());
    }
    bytes tail = image_of({mark(), record(hdr1("EOF1", name, static_cast<long>(blocks.size()))),
                           record(hdr2("EOF2", format, blen, rlen, blocked)), mark()});
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
}

// The test's own name is part of the path: ctest runs tests side by side.
inline std::string image_path(const std::string &name)
{
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    return testing::TempDir() + "atl_test_" + (test ? test->name() : "") + "_" + name + ".tap";
}

// Writes an image and maps the drive "tst" to it.
inline std::string use_image(const std::string &name, const bytes &content)
{
    std::string path = image_path(name);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(content.data()), static_cast<std::streamsize>(content.size()));
    setenv("TARVIK_TAPE_TST", path.c_str(), 1);
    return path;
}

// Maps the drive "tst" to a new, empty image.
inline std::string use_new_image(const std::string &name)
{
    return use_image(name, {});
}

inline bytes read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The records of an image as text, "|" for a tape mark.
inline std::vector<std::string> records_of(const std::string &path)
{
    bytes b = read_file(path);
    std::vector<std::string> out;
    size_t at = 0;
    while (at + 4 <= b.size()) {
        uint32_t n = b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
        if (n == 0) {
            out.push_back("|");
            at += 4;
            continue;
        }
        if (n == 0xFFFFFFFFu || at + 8 + n > b.size())
            break;
        out.emplace_back(reinterpret_cast<const char *>(b.data() + at + 4), n);
        at += 8 + n + (n & 1u);
    }
    return out;
}

// Streams are process-wide: each test leaves stream 1 without a device.
struct stream_guard {
    ~stream_guard()
    {
        atlclose(1, 0, 0);
        atldismount(1, 0, 0);
        atlverbose(1, 0);
        atl_set_bailout_status_routine(1, nullptr);
    }
};

} // namespace tape_fixture
