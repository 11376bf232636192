// The tags_online plug-in: TAGS blocks from the acquisition's spy ring, translated by the TAGS
// translator. Opening the ring discards what it already holds, so the sort starts with new data.
#include <cstdio>
#include <vector>

#include "plugin_trace.h"
#include "spy_frame.h"
#include "spy_ring.h"
#include "tags_translator.h"
#include "tarvikcntl.h"
#include "tarvikinput.h"

const char variant[] = "Tags";
int event_block_length = 16384;

namespace {

const spy_flavour tags{"TAGS", "Starting TAGSNet input handler ...\n"};

// Reads what the ring holds into a scratch area, at most one ringful, so that a writer that
// keeps on writing cannot keep the open going.
int discard_waiting_blocks()
{
    std::vector<char> scratch(spy_slot_bytes);
    int flushed = 0;
    while (flushed < spy_slots && sortSpyRead(1, scratch.data(), spy_slot_bytes) > 0)
        flushed++;
    return flushed;
}

int open_ring()
{
    int rc = sortSpyOpen(1);
    if (rc < 0) {
        std::perror("InputHandler Open");
        std::printf("Input: Opening online connection %08x\n", static_cast<unsigned>(rc));
        return rc;
    }
    std::printf("Input: Opening online connection, flushed %d buffers\n", discard_waiting_blocks());
    for (int i = 0; i < input_streams_supported_by_handler && i < TARVIK_MAX_STREAMS; i++)
        sort_cntl->input[i].data_record.start_block = 0;
    return 0;
}

} // namespace

extern "C" {

int input_handler_init(void) { return spy_handler_init(tags); }
int input_handler_open(int) { return open_ring(); }
int dev_read(int, char *buffer, int *offset) { return spy_dev_read(tags, buffer, offset, sortSpyRead); }
int input_handler_read(int stream, char *buffer, int *offset)
{
    return spy_handler_read(stream, buffer, offset, dev_read);
}
int input_handler_close(int stream, int)
{
    return spy_handler_closed(tags, stream, sortSpyClose(1), spy_ring_skipped(1));
}
int input_handler_flush(int, int) { return 0; }
int input_handler_setpos(int, int) { return 0; }
int input_handler_command(int, char *) { return 1; }
int eurogam_translator_init(void) { return tags_translator_init(); }
int eurogam_translator(int stream, uint16_t *out, uint16_t *outend) { return tags_translate(stream, out, outend); }
unsigned long long input_handler_skipped_blocks(int stream) { return stream == 1 ? spy_ring_skipped(1) : 0; }

} // extern "C"
