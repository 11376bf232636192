// The image backend: a tape held in a file of records, each a 4-byte little-endian length, the
// data padded to an even length and the length again; a length of 0 is a tape mark and
// 0xFFFFFFFF the end of the medium, as is the end of the file. It behaves as a Linux drive in
// variable-block mode. A damaged record stops the motion before it with tape_err_damaged, so a
// caller's loop always ends.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tape_device.h"

namespace {

// The length word for the end of the medium; reading it is treated like the end of the file.
constexpr uint32_t end_of_medium = 0xFFFFFFFFu;

// Data is stored in an even number of bytes: a length of 5 takes 6, a length of 80 takes 80.
long long padded(uint32_t length)
{
    return static_cast<long long>(length) + (length & 1u);
}

// Reads a length word at offset: the number of bytes there were (0 to 4).
int read_length(const tape_device *d, long long offset, uint32_t *value)
{
    unsigned char bytes[4];
    // A read error counts as 0 bytes, which next_record treats as the end of the data.
    ssize_t n = pread(d->fd, bytes, 4, static_cast<off_t>(offset));
    if (n < 4)
        return n < 0 ? 0 : static_cast<int>(n);
    *value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return 4;
}

void put_length(unsigned char *to, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        to[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The record that starts at d->pos: its length (0 for a tape mark) and where the next begins.
int next_record(tape_device *d, uint32_t *length, long long *next)
{
    // Only reads; d->pos is left for the caller to move. A 5-byte record at byte 0 has its data at
    // 4 to 8, one pad byte, its trailing length at 4 + 6 = 10 and the next record at 14. A tape
    // mark is just its 4-byte word.
    int n = read_length(d, d->pos, length);
    if (n == 0 || (n == 4 && *length == end_of_medium))
        return tape_fail(d, tape_err_end_of_data, "end of recorded data at byte %lld", d->pos);
    if (n < 4)
        return tape_fail(d, tape_err_damaged, "damaged image: the record length at byte %lld is cut short",
                         d->pos);
    if (*length == 0) {
        *next = d->pos + 4;
        return 0;
    }
    // A length with any upper-byte bit set is refused before its trailer is looked for.
    if (*length > tape_image_max_record)
        return tape_fail(d, tape_err_damaged, "damaged image: invalid record length 0x%08x at byte %lld",
                         *length, d->pos);
    long long trailer_at = d->pos + 4 + padded(*length);
    uint32_t trailer = 0;
    if (read_length(d, trailer_at, &trailer) < 4)
        return tape_fail(d, tape_err_damaged, "damaged image: the record of %u bytes at byte %lld is cut short",
                         *length, d->pos);
    if (trailer != *length)
        return tape_fail(d, tape_err_damaged,
                         "damaged image: the record at byte %lld has length %u before and %u after its data",
                         d->pos, *length, trailer);
    *next = trailer_at + 4;
    return 0;
}

// The record that ends at d->pos: its length (0 for a tape mark) and where it starts.
int previous_record(tape_device *d, uint32_t *length, long long *start)
{
    // Mirrors next_record from the other end: at pos 14 with a trailing length of 5 at byte 10,
    // the record starts at 14 - 8 - 6 = 0, where the leading length must also read 5. Position 0
    // is the beginning of the tape, not damage.
    if (d->pos == 0)
        return tape_fail(d, tape_err_bot, "the beginning of the tape was reached");
    if (d->pos < 4 || read_length(d, d->pos - 4, length) < 4)
        return tape_fail(d, tape_err_damaged, "damaged image: no record length before byte %lld", d->pos);
    if (*length == 0) {
        *start = d->pos - 4;
        return 0;
    }
    if (*length > tape_image_max_record || d->pos - 8 - padded(*length) < 0)
        return tape_fail(d, tape_err_damaged, "damaged image: invalid record length 0x%08x before byte %lld",
                         *length, d->pos);
    *start = d->pos - 8 - padded(*length);
    uint32_t leader = 0;
    if (read_length(d, *start, &leader) < 4 || leader != *length)
        return tape_fail(d, tape_err_damaged,
                         "damaged image: the record ending at byte %lld has length %u after and %u before its data",
                         d->pos, *length, leader);
    return 0;
}

void passed_mark_forward(tape_device *d)
{
    d->file_number++;
    d->block_number = 0;
    d->after_mark = true;
}

void passed_mark_back(tape_device *d)
{
    // The block number becomes -1 because the count of records in the file entered from its end is
    // not known.
    d->file_number--;
    d->block_number = -1;
}

void reached_bot(tape_device *d)
{
    d->file_number = 0;
    d->block_number = 0;
}

// Each count ends only at a tape mark, leaving the position just after it; the end of the data
// stops with that error, positioned after the last record passed.
int space_files_forward(tape_device *d, int count)
{
    for (int i = 0; i < count; i++)
        for (;;) {
            uint32_t length = 0;
            long long next = 0;
            int status = next_record(d, &length, &next);
            if (status < 0)
                return status;
            d->pos = next;
            if (length == 0) {
                passed_mark_forward(d);
                break;
            }
            d->block_number++;
        }
    return 0;
}

// Stops at the start of each tape mark, on its beginning side; reaching the beginning of the tape
// resets the counters and returns tape_err_bot.
int space_files_back(tape_device *d, int count)
{
    for (int i = 0; i < count; i++)
        for (;;) {
            uint32_t length = 0;
            long long start = 0;
            int status = previous_record(d, &length, &start);
            if (status == tape_err_bot)
                reached_bot(d);
            if (status < 0)
                return status;
            d->pos = start;
            if (length == 0) {
                passed_mark_back(d);
                break;
            }
        }
    return 0;
}

int space_records_forward(tape_device *d, int count)
{
    for (int i = 0; i < count; i++) {
        uint32_t length = 0;
        long long next = 0;
        int status = next_record(d, &length, &next);
        if (status < 0)
            return status;
        d->pos = next;
        if (length == 0) {
            passed_mark_forward(d);
            // The mark is passed rather than stopped before, and the message tells how many
            // records were spaced first.
            return tape_fail(d, tape_err_mark, "a tape mark after %d of %d records", i, count);
        }
        d->block_number++;
    }
    return 0;
}

int space_records_back(tape_device *d, int count)
{
    for (int i = 0; i < count; i++) {
        uint32_t length = 0;
        long long start = 0;
        int status = previous_record(d, &length, &start);
        if (status == tape_err_bot)
            reached_bot(d);
        if (status < 0)
            return status;
        d->pos = start;
        if (length == 0) {
            passed_mark_back(d);
            return tape_fail(d, tape_err_mark, "a tape mark after %d of %d records back", i, count);
        }
        // After backing over a mark the number is -1, so it is only lowered while still known.
        if (d->block_number > 0)
            d->block_number--;
    }
    return 0;
}

// Writes bytes at the position and cuts the image there: what followed on the tape is gone.
int put_at_position(tape_device *d, const unsigned char *bytes, size_t size)
{
    // Checked first so that a read-only image is never written. Truncating right after the written
    // bytes drops whatever followed, as writing on a drive ends the recorded data there.
    if (!d->writable)
        return tape_fail(d, tape_err_protected, "%s is open for reading only", d->path);
    if (pwrite(d->fd, bytes, size, static_cast<off_t>(d->pos)) != static_cast<ssize_t>(size) ||
        ftruncate(d->fd, static_cast<off_t>(d->pos + static_cast<long long>(size))) != 0)
        return tape_fail(d, tape_err_io, "%s: write failed: %s", d->path, strerror(errno));
    // pos moves only after both the write and the truncation succeed.
    d->pos += static_cast<long long>(size);
    return 0;
}

int write_marks(tape_device *d, int count)
{
    const unsigned char mark[4] = {0, 0, 0, 0};
    for (int i = 0; i < count; i++) {
        int status = put_at_position(d, mark, sizeof mark);
        if (status < 0)
            return status;
        passed_mark_forward(d);
    }
    return 0;
}

void rewind_image(tape_device *d)
{
    // unloaded is left as it is; only tape_offl sets it.
    d->pos = 0;
    d->after_mark = false;
    reached_bot(d);
}

} // namespace

int tape_image_open(tape_device *d, const char *path, int flags)
{
    if (d->backend != tape_backend_none)
        return tape_fail(d, tape_err_request, "the device is already open");
    if (flags != 0 && flags != 2)
        return tape_fail(d, tape_err_request, "unknown open flags %d", flags);
    // The path must fit d->path with its terminator, checked before anything is opened.
    if (strlen(path) >= sizeof d->path)
        return tape_fail(d, tape_err_request, "the image path is longer than %zu characters", sizeof d->path - 1);
    // Only read-write creates a missing file, giving an empty tape; the 0666 mode is reduced by
    // the process umask.
    int fd = open(path, flags == 0 ? O_RDONLY | O_CLOEXEC : O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return tape_fail(d, tape_err_io, "%s: %s", path, strerror(errno));
    *d = tape_device{};
    d->backend = tape_backend_image;
    d->fd = fd;
    d->writable = flags == 2;
    snprintf(d->path, sizeof d->path, "%s", path);
    return 0;
}

int image_read(tape_device *d, char *buffer, int size)
{
    if (d->unloaded)
        return tape_fail(d, tape_err_offline, "the tape has been unloaded");
    uint32_t length = 0;
    long long next = 0;
    int status = next_record(d, &length, &next);
    if (status < 0)
        return status;
    // A tape mark is passed and read as 0 bytes, with after_mark set until the next motion.
    if (length == 0) {
        d->pos = next;
        passed_mark_forward(d);
        return 0;
    }
    d->after_mark = false;
    // A record longer than size is skipped whole with none of it copied, so the next read gets the
    // following record.
    if (length > static_cast<uint32_t>(size)) {
        d->pos = next;
        d->block_number++;
        return tape_fail(d, tape_err_too_long, "a block of %u bytes is longer than the %d bytes asked for",
                         length, size);
    }
    // A short data read leaves pos on the record, so a retry reads the same record.
    if (pread(d->fd, buffer, length, static_cast<off_t>(d->pos + 4)) != static_cast<ssize_t>(length))
        return tape_fail(d, tape_err_damaged, "damaged image: the record at byte %lld cannot be read", d->pos);
    d->pos = next;
    d->block_number++;
    return static_cast<int>(length);
}

int image_write(tape_device *d, const char *buffer, int size)
{
    if (d->unloaded)
        return tape_fail(d, tape_err_offline, "the tape has been unloaded");
    uint32_t length = static_cast<uint32_t>(size);
    if (length > tape_image_max_record)
        return tape_fail(d, tape_err_request, "a record of %d bytes is longer than an image holds", size);
    // Leading length, data, a zero pad byte when the length is odd, and the trailing length: 5
    // bytes of data become a 14-byte record.
    std::vector<unsigned char> record(static_cast<size_t>(8 + padded(length)), 0);
    put_length(record.data(), length);
    memcpy(record.data() + 4, buffer, length);
    put_length(record.data() + record.size() - 4, length);
    int status = put_at_position(d, record.data(), record.size());
    if (status < 0)
        return status;
    d->after_mark = false;
    d->block_number++;
    return size;
}

int image_op(tape_device *d, int op, int count)
{
    if (d->unloaded)
        return tape_fail(d, tape_err_offline, "the tape has been unloaded");
    // Cleared for every motion, so after_mark describes only the last one; the spacing and
    // mark-writing helpers set it again when they pass a mark.
    d->after_mark = false;
    switch (op) {
    case tape_fsf: return space_files_forward(d, count);
    case tape_bsf: return space_files_back(d, count);
    case tape_bsfm: {
        int status = space_files_back(d, count);
        // Back over count marks to the beginning side of the last, then forward over that one
        // mark, landing on the first record of the file after it. A count of 0 does nothing.
        return status < 0 || count == 0 ? status : space_files_forward(d, 1);
    }
    case tape_fsr: return space_records_forward(d, count);
    case tape_bsr: return space_records_back(d, count);
    case tape_weof: return write_marks(d, count);
    case tape_rew: rewind_image(d); return 0;
    // Rewinds, then refuses every later read, write and motion until the image is opened again.
    case tape_offl: rewind_image(d); d->unloaded = true; return 0;
    case tape_nop: return 0;
    case tape_setblk:
        // Only variable-block mode, 0, is accepted.
        if (count == 0)
            return 0;
        return tape_fail(d, tape_err_request,
                         "an image drive reads and writes variable-length blocks only, not fixed blocks of %d bytes",
                         count);
    default: return tape_fail(d, tape_err_request, "unknown tape operation %d", op);
    }
}

int image_status(tape_device *d, tape_status *status)
{
    status->online = !d->unloaded;
    status->bot = d->pos == 0;
    status->after_mark = d->after_mark;
    status->write_protected = !d->writable;
    status->file_number = d->file_number;
    status->block_number = d->block_number;
    uint32_t length = 0;
    long long next = 0;
    char saved[sizeof d->message];
    // next_record sets the message at the end of the data, so it is saved and put back; peeking
    // ahead for end_of_data changes neither the message nor pos.
    memcpy(saved, d->message, sizeof saved);
    status->end_of_data = next_record(d, &length, &next) == tape_err_end_of_data;
    memcpy(d->message, saved, sizeof saved);
    return 0;
}
