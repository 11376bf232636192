// Fuzz target: a configuration file and arbitrary TAGS data through the TAGS translator, either as
// blocks handed straight to it or as a tags_disc run file read by the TAGS block reader. The
// output must always be sound Eurogam events, written within outend and the slack the host leaves
// after it; reads never report more bytes than the buffer holds. Input: a flags byte (bit 0: a
// run file, bits 1-3: room before outend, bits 4-6: the run file's block length 1024 << n, at
// most 32768), a 16-bit length and that many bytes of configuration, then either blocks (each a
// 16-bit word count and its words, up to the 16384 words of the largest block) or the run file.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "cf_path.h"
#include "disc_frame.h"
#include "eurogam_events.h"
#include "fuzz_input.h"
#include "plugin_trace.h"
#include "tags_block_reader.h"
#include "tags_translator.h"
#include "tarvikinput.h"
#include "test_host.h"

const char variant[] = "Fuzz";
int event_block_length = 2048;

namespace {

void queue_blocks(fuzz_input &in)
{
    while (in.size > 0) {
        unsigned nwords = in.word() % 16384;
        std::vector<uint16_t> block;
        for (unsigned i = 0; i < nwords && in.size > 0; i++)
            block.push_back(static_cast<uint16_t>(in.word()));
        test_host::queue_block(block);
    }
}

// Translates until the queued input is exhausted, checking every output area.
void translate_all(int room)
{
    size_t area = static_cast<size_t>(room) + TARVIK_MAX_TRANSLATED_EVENT_WORDS + TARVIK_TERMINATOR_WORDS;
    for (int calls = 0; calls < 100000; calls++) {
        std::vector<uint16_t> out(area);
        int bytes = tags_translate(1, out.data(), out.data() + room);
        if (bytes <= 0)
            return;
        datagen::eurogam_output o = datagen::unpack_eurogam(out.data(), bytes);
        if (!o.error.empty() || !o.terminated || static_cast<size_t>(bytes) > area * 2)
            std::abort();
    }
    std::abort(); // the translator kept returning output without consuming its input
}

void read_run_file(fuzz_input &in, int room)
{
    static memory_file run;
    run.write(in.data, in.size);
    test_host::set_input_file(1, run.path);
    if (disc_handler_open(1) != 0)
        std::abort();
    std::vector<char> buffer(static_cast<size_t>(event_block_length));
    for (int n, offset = 0; (n = tags_blocks_read(1, buffer.data(), &offset)) > 0;) {
        if (offset < 0 || offset + n > event_block_length)
            std::abort();
        test_host::queue_read_block(buffer.data(), offset, n);
        translate_all(room);
    }
    disc_handler_close(1, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static memory_file config;
    fuzz_input in{data, size};
    test_host::reset();
    unsigned flags = in.byte();
    std::string text = in.take(in.word());
    config.write(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    std::snprintf(cf_file, sizeof cf_file, "%s", config.path.c_str());
    int rc = tags_translator_init();
    if (rc != 0 && rc != -1)
        std::abort();
    int room = 1 << (flags >> 1 & 7);
    if (flags & 1) {
        event_block_length = std::min(1024 << (flags >> 4 & 7), TARVIK_MAX_BLOCK_LENGTH);
        read_run_file(in, room);
    } else {
        queue_blocks(in);
        translate_all(room);
    }
    return 0;
}
