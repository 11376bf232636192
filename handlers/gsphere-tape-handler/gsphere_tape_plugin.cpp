// The gsphere_tape plug-in: the tape input handler over the unlabelled-tape library, reading in
// the mode the translator's init chose (0 until then), with the Gammasphere translator.
#include <cstdio>

#include "gsphere_reads.h"
#include "gsphere_translator.h"
#include "plugin_trace.h"
#include "tape_handler.h"
#include "tarvikinput.h"

// The name this plug-in reports as its variant; the Gammasphere translator is the one wired in
// below.
const char variant[] = "Gammasphere";
int event_block_length = TARVIK_MAX_BLOCK_LENGTH;

namespace {

// Both dev_read and input_handler_read come here. A stream that is not being recorded, or a tape
// unit 0 that is not open, gives 0 without reading; otherwise the block is read with unit 0's
// block_offset as the running position.
int read_block(int stream, char *buffer, int *offset)
{
    if (!stream_record(stream) || !ti[0].tape_open)
        return 0;
    return gsphere_dev_read(stream, buffer, offset, &ti[0].block_offset);
}

} // namespace

extern "C" {

int input_handler_init(void) { return tape_handler_init(); }
int input_handler_open(int stream)
{
    int r = tape_handler_open(stream);
    // The trace prints only when the open succeeded (0) and the input trace level is above 1.
    if (r == 0 && trace_above(1))
        std::printf("Exiting input_handler_open() stream %d devread %d ... OK\n", stream, devread);
    return r;
}
int dev_read(int stream, char *buffer, int *offset) { return read_block(stream, buffer, offset); }
int input_handler_read(int stream, char *buffer, int *offset) { return read_block(stream, buffer, offset); }
int input_handler_close(int stream, int mode) { return tape_handler_close(stream, mode); }
int input_handler_flush(int stream, int mode) { return tape_handler_flush(stream, mode); }
int input_handler_setpos(int stream, int blockno) { return tape_handler_setpos(stream, blockno); }
// Every command is accepted and ignored.
int input_handler_command(int, char *) { return 1; }
int eurogam_translator_init(void) { return gsphere::translator_init(); }
int eurogam_translator(int stream, uint16_t *out, uint16_t *outend) { return gsphere::translate(stream, out, outend); }
// This handler lends out no buffer of its own.
void *get_free_buffer(void) { return nullptr; }

} // extern "C"
