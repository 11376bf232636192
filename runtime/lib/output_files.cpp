// The files of an output stream: a numbered series, each written as plain blocks or through
// the stream's output plug-in, the next opened when one is full.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "block_reader.h"
#include "file_io.h"
#include "input_stop.h"
#include "output_state.h"
#include "tarvik-unix.h"
#include "tarvikblocks.h"
#include "tarvikcntl.h"

namespace tarvik {
namespace output_detail {
namespace {

// Name of the newest file in the series, or an empty string before any opens; the static keeps the
// returned reference valid.
const std::string &current_file(const stream_state &s)
{
    static const std::string none;
    return s.totals.files.empty() ? none : s.totals.files.back();
}

} // namespace

// `k` counts from 0, while messages number streams from 1.
void fail(int k, const std::string &why)
{
    streams[k].failed = true;
    any_failure = true;
    sort_message(("output stream " + std::to_string(k + 1) + ": " + why + "; the sort stops\n").c_str(), 1);
    input_request_stop();
}

bool open_file(int k, std::string &why)
{
    stream_state &s = streams[k];
    std::string name = output_series_name(s.path, s.file_index);
    if (plugin_bound(s)) {
        volatile char *field = sort_cntl->output[k].data_record.file_name;
        const size_t room = sizeof sort_cntl->output[k].data_record.file_name;
        // The name must be shorter than the field, so at least one zero byte ends it.
        if (name.size() >= room) {
            why = "the output file name " + name + " is longer than " + std::to_string(room - 1) + " characters";
            return false;
        }
        // Every byte of the field is written, zero past the name, so nothing of a longer earlier
        // name is left behind.
        for (size_t i = 0; i < room; i++)
            field[i] = i < name.size() ? name[i] : 0;
        if (s.api.open(k + 1) != 0) {
            why = "output plug-in " + s.api.path + " cannot open " + name;
            return false;
        }
    } else {
        // O_TRUNC empties any existing file of that name.
        s.fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (s.fd < 0) {
            why = "cannot create " + name + ": " + std::strerror(errno);
            return false;
        }
    }
    // State changes only after a successful open, and the name joins totals.files, which
    // current_file then reports.
    s.file_open = true;
    s.file_full = false;
    s.file_blocks = 0;
    s.totals.files.push_back(name);
    return true;
}

bool close_file(int k, std::string &why)
{
    stream_state &s = streams[k];
    if (!s.file_open)
        return true;
    // The flag is cleared before the close, so a failed close is not attempted again.
    s.file_open = false;
    if (plugin_bound(s)) {
        s.api.close(k + 1);
        return true;
    }
    // `fd` is set to -1 first, so the stream holds no old descriptor even when close fails.
    int fd = s.fd;
    s.fd = -1;
    if (::close(fd) != 0) {
        why = "cannot close " + current_file(s) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

namespace {

bool open_next_file(int k)
{
    stream_state &s = streams[k];
    // The full file's name is taken before open_file appends the new one.
    std::string full = current_file(s), why;
    if (!close_file(k, why)) {
        fail(k, why);
        return false;
    }
    // Index 1 gives the name path.001, after the bare path of index 0.
    s.file_index++;
    if (!open_file(k, why)) {
        fail(k, why);
        return false;
    }
    sort_message(("Output stream " + std::to_string(k + 1) + ": " + full + " is full; writing on in " +
                  current_file(s) + "\n").c_str(), 0);
    return true;
}

long plain_blocks_per_file()
{
    int64_t n = max_file_size / output_block_length;
    // Clamped to at least one block: a 10000-byte limit with 16384-byte blocks still allows one
    // block per file.
    return n < 1 ? 1 : n > INT32_MAX ? INT32_MAX : long(n);
}

// A block that is not written whole is cut off, so the file keeps the blocks before it.
bool write_plain(int k, const unsigned char *block, bool &full)
{
    stream_state &s = streams[k];
    if (!write_all(s.fd, block, output_block_length)) {
        int err = errno;
        // errno is saved first, since ftruncate and lseek may change it; the file is cut back to
        // its `file_blocks` whole blocks.
        if (ftruncate(s.fd, off_t(s.file_blocks) * output_block_length) == 0)
            lseek(s.fd, off_t(s.file_blocks) * output_block_length, SEEK_SET);
        fail(k, "cannot write " + current_file(s) + ": " + std::strerror(err));
        return false;
    }
    // `file_blocks` does not yet count this block: with a limit of 2, the first write leaves the
    // file open and the second marks it full.
    full = s.file_blocks + 1 >= plain_blocks_per_file();
    return true;
}

// The plug-in answers -1 both when it could not write the block and when the block made the file
// full; the file's position, which moves only in the second case, tells them apart.
bool write_through_plugin(int k, unsigned char *block, int data_bytes, bool &full)
{
    stream_state &s = streams[k];
    int fd = discfd[k];
    off_t before = fd > 0 ? lseek(fd, 0, SEEK_CUR) : -1;
    if (s.api.write(k + 1, block, data_bytes) >= 0)
        return true;
    // The position is compared only when `discfd[k]` still holds the descriptor read before the
    // write.
    off_t after = fd > 0 && discfd[k] == fd ? lseek(fd, 0, SEEK_CUR) : -1;
    if (before >= 0 && after > before) {
        full = true;
        return true;
    }
    fail(k, "output plug-in " + s.api.path + " could not write block " + std::to_string(s.file_blocks + 1) +
                " of " + current_file(s));
    return false;
}

} // namespace

// One block: the header, the events, the terminator, zeros to the block length.
void emit_block(int k, unsigned char *block, size_t event_bytes, long events)
{
    stream_state &s = streams[k];
    // A full file is replaced only when the next block comes, so no empty file follows the last
    // full one.
    if (s.failed || (s.file_full && !open_next_file(k))) {
        s.totals.dropped += events;
        return;
    }
    uint16_t *end = reinterpret_cast<uint16_t *>(block + block_header_bytes + event_bytes);
    end[0] = EUROGAM_EVENT_MARKER;
    end[1] = EUROGAM_END_WORD;
    // The 4 terminator bytes are counted and the header is not: 100 event bytes give nbytes 104.
    size_t data_bytes = event_bytes + 4;
    std::memset(block + block_header_bytes + data_bytes, 0, output_block_length - block_header_bytes - data_bytes);
    ts_block_header h{};
    std::memcpy(h.name, "EGEVENTD", 8);
    // Block numbers start at 1 in each file, because open_file resets `file_blocks`.
    h.blockno = static_cast<int32_t>(s.file_blocks + 1);
    h.streamno = static_cast<int16_t>(k + 1);
    h.TSEndian = TS_ENDIAN_SAME;
    h.DataEndian = TS_ENDIAN_SAME;
    h.nbytes = static_cast<int32_t>(data_bytes);
    std::memcpy(block, &h, sizeof h);
    bool full = false;
    bool written = plugin_bound(s) ? write_through_plugin(k, block, int(data_bytes), full)
                                   : write_plain(k, block, full);
    if (!written) {
        s.totals.dropped += events;
        return;
    }
    // Counts advance only after a successful write; `full` decides whether the next block opens a
    // new file.
    s.file_blocks++;
    s.file_full = full;
    s.totals.blocks++;
    s.totals.events += events;
}

} // namespace output_detail

std::string output_series_name(const std::string &path, int n)
{
    // Index 0 gives the path itself; 7 gives path.007, and numbers past 999 take more digits.
    if (n == 0)
        return path;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%03d", n);
    return path + suffix;
}

} // namespace tarvik
