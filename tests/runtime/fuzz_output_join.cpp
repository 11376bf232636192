// Fuzz target: arbitrary bytes as the unblocked events a share of a sort wrote for stream 1,
// joined into blocks: the reader never reads past the file, stops at the first damaged or cut
// record, and every whole event before it is written or counted as dropped.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "output_streams.h"
#include "services.h"
#include "tarvik-unix.h"

extern "C" {
char *specnames[1];
}

namespace {

// A directory for the run, removed at exit (kept in a plain array, which outlives every
// destructor that runs at exit).
char share_path[] = "/tmp/fuzz_output_join.XXXXXX";

void remove_share()
{
    unlink(tarvik::unblocked_output_file(share_path, 1).c_str());
    rmdir(share_path);
}

const std::string share_dir()
{
    static bool made = [] {
        if (!mkdtemp(share_path))
            std::abort();
        return std::atexit(remove_share) == 0;
    }();
    (void)made;
    return share_path;
}

// The whole events before the end, a damaged record or one cut short.
long events_in(const uint8_t *data, size_t size)
{
    long found = 0;
    for (size_t at = 0; at + 4 <= size;) {
        uint16_t w[2];
        std::memcpy(w, data + at, 4);
        if (w[0] != 0xffff || (w[1] != 0 && (w[1] < 4 || w[1] % 4 || at + w[1] > size)))
            break;
        found += w[1] != 0;
        at += w[1] ? w[1] : 4;
    }
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::ofstream(tarvik::unblocked_output_file(share_dir(), 1), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(data), std::streamsize(size));
    tarvik::output_streams_reset();
    tarvik::set_output_path(1, "/dev/null");
    std::string why;
    if (!tarvik::output_streams_open(why))
        __builtin_trap();
    tarvik::output_join_unblocked({share_dir()});
    tarvik::output_streams_close();
    const tarvik::output_stream_totals &t = tarvik::output_totals(1);
    if (t.events + t.dropped != events_in(data, size))
        __builtin_trap();
    return 0;
}
