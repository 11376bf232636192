// A sort cut into shares writes its output streams unblocked, each share into a file of its own;
// the events are then joined in input order and packed into blocks as one sort would pack them,
// since a sort fills its blocks across the events of every input block.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "block_reader.h"
#include "file_io.h"
#include "output_state.h"
#include "tarvik-unix.h"
#include "tarvikblocks.h"

namespace tarvik {
namespace output_detail {

bool open_unblocked(int k, std::string &why)
{
    stream_state &s = streams[k];
    std::string name = unblocked_output_file(unblocked_dir, k + 1);
    s.fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (s.fd < 0) {
        why = "cannot create " + name + ": " + std::strerror(errno);
        return false;
    }
    s.file_open = true;
    s.totals.files.push_back(name);
    return true;
}

void write_unblocked(int k, const void *event, size_t bytes)
{
    stream_state &s = streams[k];
    if (s.failed)
        return;
    if (!write_all(s.fd, event, bytes))
        fail(k, "cannot write " + s.totals.files.back() + ": " + std::strerror(errno));
}

void write_unblocked_break(int k)
{
    const uint16_t mark[2] = {EUROGAM_EVENT_MARKER, EUROGAM_END_WORD};
    write_unblocked(k, mark, sizeof mark);
}

} // namespace output_detail

namespace {

using namespace output_detail;

constexpr size_t chunk_bytes = size_t(1) << 20;

// The records of the buffer's whole ones, from `at`: events and breaks. False when a record is
// damaged; `at` is left at the first record not whole in the buffer.
bool feed_records(int k, const std::vector<unsigned char> &buf, size_t end, size_t &at)
{
    while (at + 4 <= end) {
        uint16_t w[2];
        std::memcpy(w, buf.data() + at, 4);
        if (w[0] != EUROGAM_EVENT_MARKER)
            return false;
        if (w[1] == EUROGAM_END_WORD) {
            flush_pending(k);
            at += 4;
            continue;
        }
        if (w[1] < 4 || w[1] % 4)
            return false;
        if (at + w[1] > end)
            return true;
        alignas(4) uint16_t event[32768];
        std::memcpy(event, buf.data() + at, w[1]);
        append_event(k, event, w[1]);
        at += w[1];
    }
    return true;
}

bool join_file(int k, const std::string &name)
{
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail(k, "cannot read " + name + ": " + std::strerror(errno));
        return false;
    }
    std::vector<unsigned char> buf(chunk_bytes + 65536);
    size_t end = 0, at = 0;
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buf.data() + end, buf.size() - end);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0 && at == end;
            break;
        }
        end += size_t(n);
        if (!feed_records(k, buf, end, at)) {
            ok = false;
            break;
        }
        std::memmove(buf.data(), buf.data() + at, end - at);
        end -= at;
        at = 0;
    }
    ::close(fd);
    if (!ok)
        fail(k, "the events of " + name + " are damaged or cut short");
    return ok;
}

} // namespace

std::string unblocked_output_file(const std::string &dir, int stream)
{
    return dir + "/stream-" + std::to_string(stream);
}

bool output_join_unblocked(const std::vector<std::string> &dirs)
{
    for (int k = 0; k < output_stream_count; k++) {
        if (streams[k].path.empty())
            continue;
        for (const std::string &d : dirs)
            if (!join_file(k, unblocked_output_file(d, k + 1)))
                return false;
    }
    return true;
}

} // namespace tarvik
