// Writes a Eurogam disc file of events for examples/detector-array.sort: germanium energies
// with peaks at 662, 1173, 1332 and 2614 over a flat background, the 1173 and 1332 of 60Co also
// together in one event, a prompt peak in the germanium times, silicon energies around 1500,
// and now and then a recoil. The same arguments always give the same file.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "sort_events.h"

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fputs("usage: tarvik-example-data OUTFILE [EVENTS]   (default 100000 events)\n", stderr);
        return 2;
    }
    char *end = nullptr;
    long n = argc == 3 ? std::strtol(argv[2], &end, 10) : 100000;
    if ((end && *end) || n < 0 || n > 100000000) {
        std::fprintf(stderr, "tarvik-example-data: bad event count %s\n", argv[2]);
        return 2;
    }
    std::vector<datagen::words> events;
    for (const datagen::sort_event &e : datagen::detector_array_events(static_cast<int>(n)))
        events.push_back(datagen::eurogam_event_words(e));
    std::vector<datagen::bytes> blocks = datagen::eurogam_event_blocks(events);
    try {
        datagen::write_file(argv[1], blocks);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tarvik-example-data: %s\n", e.what());
        return 1;
    }
    std::printf("%ld events in %zu blocks written to %s\n", n, blocks.size(), argv[1]);
    return 0;
}
