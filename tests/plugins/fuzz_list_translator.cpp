// Fuzz target: arbitrary blocks through the simple list translator. The output must always be
// sound Eurogam events, written within outend and the slack the host leaves after it. Input: a
// flags byte (bits 0-2: room before outend), then blocks, each a 16-bit word count and its words.
#include <cstdlib>
#include <vector>

#include "eurogam_events.h"
#include "fuzz_input.h"
#include "list_translator.h"
#include "plugin_trace.h"
#include "tarvikinput.h"
#include "test_host.h"

const char variant[] = "Fuzz";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_input in{data, size};
    test_host::reset();
    int room = 1 << (in.byte() & 7);
    while (in.size > 0) {
        unsigned nwords = in.word() % 2048;
        std::vector<uint16_t> block;
        for (unsigned i = 0; i < nwords && in.size > 0; i++)
            block.push_back(static_cast<uint16_t>(in.word()));
        test_host::queue_block(block);
    }
    size_t area = static_cast<size_t>(room) + TARVIK_MAX_TRANSLATED_EVENT_WORDS + TARVIK_TERMINATOR_WORDS;
    for (int calls = 0; calls < 100000; calls++) {
        std::vector<uint16_t> out(area);
        int bytes = list_translate(1, out.data(), out.data() + room);
        if (bytes <= 0)
            return 0;
        datagen::eurogam_output o = datagen::unpack_eurogam(out.data(), bytes);
        if (!o.error.empty() || !o.terminated || static_cast<size_t>(bytes) > area * 2)
            std::abort();
    }
    std::abort(); // the translator kept returning output without consuming its input
}
