// Fuzz target: arbitrary blocks through the Gammasphere translator. The output must always be
// sound Eurogam events, written within outend and the slack the host leaves after it, and every
// group number must fit the event format. Input: a flags byte (room before outend), then blocks,
// each a 16-bit word count and its words.
#include <cstdlib>
#include <vector>

#include "eurogam_events.h"
#include "fuzz_input.h"
#include "gsphere_translator.h"
#include "tarvikinput.h"
#include "test_host.h"

namespace {

void queue_blocks(fuzz_input &in)
{
    while (in.size > 0) {
        unsigned nwords = in.word() % 4096;
        std::vector<uint16_t> block;
        for (unsigned i = 0; i < nwords && in.size > 0; i++)
            block.push_back(static_cast<uint16_t>(in.word()));
        test_host::queue_block(block);
    }
}

void check(const datagen::eurogam_output &o)
{
    if (!o.error.empty() || !o.terminated)
        std::abort();
    for (const datagen::eurogam_event &e : o.events)
        for (const datagen::eurogam_group &g : e)
            if (g.number > 1023)
                std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_input in{data, size};
    test_host::reset();
    int room = 1 << (in.byte() & 7);
    queue_blocks(in);
    size_t area = static_cast<size_t>(room) + TARVIK_MAX_TRANSLATED_EVENT_WORDS + TARVIK_TERMINATOR_WORDS;
    for (int calls = 0; calls < 100000; calls++) {
        std::vector<uint16_t> out(area);
        int bytes = gsphere::translate(1, out.data(), out.data() + room);
        if (bytes <= 0)
            return 0;
        if (static_cast<size_t>(bytes) > area * 2)
            std::abort();
        check(datagen::unpack_eurogam(out.data(), bytes));
    }
    std::abort(); // the translator kept returning output without consuming its input
}
