// Fuzz target: arbitrary bytes as a tape image. The first four bytes are a script of motions and
// reads, the rest the image. The device must answer every call without reading out of bounds,
// stay inside the image, never return more than was asked, end every loop, and step back over
// each record it has just read to where the record began. Each block read is also offered to the
// label readers, which must accept only fields the library can use.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ansi_labels.h"
#include "memory_file.h"
#include "tape_device.h"

namespace {

constexpr int script_length = 4;

void check_position(const tape_device &d, size_t size)
{
    if (d.pos < 0 || d.pos > static_cast<long long>(size))
        std::abort();
}

void check_labels(const char *block, int length)
{
    char volume[7];
    file_data f{};
    read_vol1(block, length, volume);
    read_hdr1(block, length, "HDR1", &f);
    read_hdr4(block, length, &f);
    if (read_hdr2(block, length, "HDR2", &f) == 0 &&
        ((f.format != 'F' && f.format != 'D') || f.blen < 1 || f.blen > atl_max_block || f.rlen < 1 ||
         f.rlen > atl_max_block || (f.blocking && f.rlen > f.blen)))
        std::abort();
    long count = -1;
    if (length == ansi_label_length) {
        ansi_hdr1 eof1;
        memcpy(&eof1, block, sizeof eof1);
        if (read_block_count(&eof1, &count) == 0 && (count < 0 || count > 999999))
            std::abort();
    }
}

// A read, then a step back over what was read, which must land where the read began.
int read_and_check(tape_device *d, std::vector<char> &buffer, int size, size_t image_size)
{
    long long before = d->pos;
    int n = tape_read(d, buffer.data(), size);
    if (n > size)
        std::abort();
    check_position(*d, image_size);
    if (n < 0)
        return n;
    check_labels(buffer.data(), n);
    long long after = d->pos;
    int back = tape_op(d, tape_bsr, 1);
    if (d->pos != before || back != (n == 0 ? tape_err_mark : 0))
        std::abort();
    // Forward again over the same record or mark.
    int forward = tape_op(d, tape_fsr, 1);
    if (d->pos != after || forward != (n == 0 ? tape_err_mark : 0))
        std::abort();
    return n;
}

void run_script(tape_device *d, const uint8_t *script, std::vector<char> &buffer, size_t image_size)
{
    static const int ops[] = {tape_fsf, tape_bsf, tape_fsr, tape_bsr, tape_bsfm, tape_rew};
    for (int i = 0; i < script_length; i++) {
        int kind = script[i] & 7;
        int count = script[i] >> 3;
        if (kind < 2)
            read_and_check(d, buffer, kind == 0 ? 1 + count : static_cast<int>(buffer.size()), image_size);
        else
            tape_op(d, ops[kind - 2], count);
        check_position(*d, image_size);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const memory_file file;
    if (size < script_length)
        return 0;
    size_t image_size = size - script_length;
    file.write(data + script_length, image_size);
    tape_device d;
    if (tape_image_open(&d, file.path.c_str(), 0) != 0)
        std::abort();
    std::vector<char> buffer(65536);
    run_script(&d, data, buffer, image_size);
    // Read on to the end: every record is at least 4 bytes, so the loop must end in time.
    size_t steps = 0;
    while (read_and_check(&d, buffer, static_cast<int>(buffer.size()), image_size) >= 0)
        if (++steps > image_size / 4 + 1)
            std::abort();
    // And space back to the beginning by files.
    tape_op(&d, tape_rew, 1);
    tape_op(&d, tape_fsf, 1000);
    check_position(d, image_size);
    tape_op(&d, tape_bsf, 1000);
    check_position(d, image_size);
    tape_device_close(&d);
    return 0;
}
