// Fuzz target: arbitrary bytes as a tape image in the drive, read through the xsys_tape entry
// points with the labelled-tape library under them: mounted, each file of the run-file record
// opened in turn, positioned, read and translated. Reads never report more bytes than a host
// buffer holds, and nothing waits for an operator. Input: a selector byte (bit 0: group mode;
// bits 1-2: the record's file name; bits 3-5: the first block), then the image.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cf_path.h"
#include "fera_config.h"
#include "fera_translator.h"
#include "fuzz_input.h"
#include "tarvikinput.h"
#include "test_host.h"

extern "C" {
int input_handler_init(void);
int input_handler_open(int stream);
int input_handler_read(int stream, char *buffer, int *offset);
int input_handler_close(int stream, int mode);
int input_handler_flush(int stream, int mode);
int input_handler_setpos(int stream, int blockno);
}

namespace {

const char *const config_text[2] = {"module adc 3 0 16 12 10\n",
                                    "module adc 3 0 16 12 10\ngroup 20 3:0 3:1 3:2\ngroup 21 3:3 id=3 3:4 3:5\n"};
const char *const file_names[4] = {"RUN1", "RUN*", "RUN1,RUN3", "RUN1-RUN2"};
// A list or pattern is opened again until the volume has no further match; this bounds it.
constexpr int most_opens = 8;

void configure(bool group_mode)
{
    static memory_file config[2];
    static bool written[2];
    if (!written[group_mode]) {
        config[group_mode].write(reinterpret_cast<const uint8_t *>(config_text[group_mode]),
                                 std::strlen(config_text[group_mode]));
        written[group_mode] = true;
    }
    std::snprintf(cf_file, sizeof cf_file, "%s", config[group_mode].path.c_str());
    if (cf_file_init() != 0)
        std::abort();
}

void name_run(unsigned selector)
{
    datarec &r = test_host::control().input[0].data_record;
    std::memset(&r, 0, sizeof r);
    std::strcpy(r.vol_name, "RUNA");
    std::strcpy(r.file_name, file_names[selector >> 1 & 3]);
    std::strcpy(test_host::control().input[0].device, "fuzz0");
}

void read_file(std::vector<char> &buffer)
{
    std::vector<uint16_t> out(64 + TARVIK_MAX_TRANSLATED_EVENT_WORDS + TARVIK_TERMINATOR_WORDS);
    for (int n, offset = 0; (n = input_handler_read(1, buffer.data(), &offset)) > 0;) {
        if (offset < 0 || offset + n > TARVIK_MAX_BLOCK_LENGTH)
            std::abort();
        test_host::queue_read_block(buffer.data(), offset, n);
        while (xsys_translate(1, out.data(), out.data() + 64) > 0) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static memory_file image;
    static std::vector<char> buffer(TARVIK_MAX_BLOCK_LENGTH);
    fuzz_input in{data, size};
    unsigned selector = in.byte();
    image.write(in.data, in.size);
    setenv("TARVIK_TAPE_FUZZ0", image.path.c_str(), 1);
    setenv("TARVIK_TAPE_RETRIES", "0", 1);
    test_host::reset();
    input_handler_init();
    configure(selector & 1);
    name_run(selector);
    int first = static_cast<int>(selector >> 3 & 7);
    for (int opens = 0; opens < most_opens && input_handler_open(1) == 0; opens++) {
        if (first > 1)
            input_handler_setpos(1, first);
        read_file(buffer);
        input_handler_close(1, 0);
    }
    input_handler_flush(1, 1);
    return 0;
}
