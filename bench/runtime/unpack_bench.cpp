// Events per second of the Eurogam unpacker over blocks of the example detector array, beside a
// plain pass that sums the same words, in the same run; prints both and their ratio.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sort_events.h"
#include "tarvik-unix.h"
#include "unpack.h"

extern "C" {
char *specnames[1];
}

namespace {

using clock_type = std::chrono::steady_clock;

// Builds the example array's events, packs them into Eurogam blocks, and keeps from each block
// only its data: the byte count read as a 32-bit value at offset 20 in the host's byte order, and
// the 16-bit words from offset 24 on.
std::vector<std::vector<uint16_t>> blocks_of(int events)
{
    std::vector<datagen::words> ev;
    for (const datagen::sort_event &e : datagen::detector_array_events(events))
        ev.push_back(datagen::eurogam_event_words(e));
    std::vector<std::vector<uint16_t>> out;
    for (const datagen::bytes &b : datagen::eurogam_event_blocks(ev)) {
        int32_t nbytes;
        std::memcpy(&nbytes, b.data() + 20, 4);
        std::vector<uint16_t> w(static_cast<size_t>(nbytes) / 2);
        std::memcpy(w.data(), b.data() + 24, static_cast<size_t>(nbytes));
        out.push_back(std::move(w));
    }
    return out;
}

double seconds_since(clock_type::time_point t)
{
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

} // namespace

int main(int argc, char **argv)
{
    int events = argc > 1 ? std::atoi(argv[1]) : 200000;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 10;
    std::vector<std::vector<uint16_t>> blocks = blocks_of(events);

    // The plain pass touches every word of every block once per round; its checksum is printed so
    // that the pass has a result to show.
    auto t0 = clock_type::now();
    unsigned long sum = 0;
    for (int r = 0; r < rounds; r++)
        for (const auto &b : blocks)
            for (uint16_t w : b)
                sum += w;
    double plain = seconds_since(t0);

    // Set up once, before the clock starts, so that its cost stays out of the unpacker's time.
    eurogam_unpack_init();
    t0 = clock_type::now();
    long unpacked = 0, found = 0;
    for (int r = 0; r < rounds; r++)
        for (const auto &b : blocks) {
            tarvik::unpack_set_block(b.data(), b.size());
            // Each true return is one event of the block just set; groups_found[0] is added per
            // event.
            while (eurogam_unpack()) {
                unpacked++;
                found += groups_found[0];
            }
        }
    double unpack = seconds_since(t0);

    double total = static_cast<double>(events) * rounds;
    std::printf("plain pass : %8.2f Mevents/s (checksum %lu)\n", total / plain / 1e6, sum);
    std::printf("unpacker   : %8.2f Mevents/s (%ld events, %ld groups, %d bad)\n", total / unpack / 1e6, unpacked,
                found, tarvik::unpack_badevents);
    std::printf("ratio      : unpacker takes %.2f times the plain pass\n", unpack / plain);
    // Exits 0 only when the unpacker returned every event of every round: with the defaults,
    // 200000 × 10 = 2000000.
    return unpacked == static_cast<long>(total) ? 0 : 1;
}
