// Fuzz target: a Yale configuration file and tape records through the Yale block check and
// translator. Every record accepted must leave its data inside the record, and the output must
// always be sound Eurogam events within outend and the slack after it. Input: a flags byte (room
// before outend), a 16-bit length and that many bytes of configuration, then records, each a
// 16-bit byte count and its bytes.
#include <cstdlib>
#include <vector>

#include "cf_path.h"
#include "eurogam_events.h"
#include "fuzz_input.h"
#include "tarvikinput.h"
#include "test_host.h"
#include "yale_block.h"
#include "yale_config.h"
#include "yale_tables.h"
#include "yale_translator.h"

namespace {

void queue_records(fuzz_input &in)
{
    while (in.size > 0) {
        std::string r = in.take(in.word() % (yale::max_block_bytes + 64));
        std::vector<char> record(r.begin(), r.end());
        int n = static_cast<int>(record.size());
        int length = yale::block_data_length(record.data(), n);
        if (length > n - yale::block_header_bytes && length > 0)
            std::abort();
        if (length > 0)
            test_host::queue_read_block(record.data(), yale::block_header_bytes, length);
    }
}

void translate_all(int room)
{
    size_t area = static_cast<size_t>(room) + TARVIK_MAX_TRANSLATED_EVENT_WORDS + TARVIK_TERMINATOR_WORDS;
    for (int calls = 0; calls < 100000; calls++) {
        std::vector<uint16_t> out(area);
        int bytes = yale::translate(1, out.data(), out.data() + room);
        if (bytes <= 0)
            return;
        datagen::eurogam_output o = datagen::unpack_eurogam(out.data(), bytes);
        if (!o.error.empty() || !o.terminated || static_cast<size_t>(bytes) > area * 2)
            std::abort();
    }
    std::abort(); // the translator kept returning output without consuming its input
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
    yale::clear_tables();
    yale::cf_file_init();
    for (int w = 0; w < yale::n_address_words; w++)
        if (yale::groups_defined[w] >= yale::n_groups || yale::items_defined[w] >= yale::group_slots)
            std::abort();
    queue_records(in);
    translate_all(1 << (flags & 7));
    return 0;
}
