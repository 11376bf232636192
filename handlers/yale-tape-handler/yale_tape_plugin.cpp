// The yale_tape plug-in: the tape input handler with the labelled-tape library, the Yale block
// reader and the Yale translator, all linked in.
#include <cstdio>

#include "plugin_trace.h"
#include "tape_handler.h"
#include "tarvikinput.h"
#include "yale_translator.h"

const char variant[] = "Yale";
int event_block_length = TARVIK_MAX_BLOCK_LENGTH;

int yale_tape_read(int stream, char *buffer, int *offset);

extern "C" {

int input_handler_init(void) { return tape_handler_init(); }
int input_handler_open(int stream)
{
    int r = tape_handler_open(stream);
    if (r == 0)
        ti[0].block_offset = 0; // Yale blocks are counted from 0
    return r;
}
int dev_read(int stream, char *buffer, int *offset) { return yale_tape_read(stream, buffer, offset); }
int input_handler_read(int stream, char *buffer, int *offset)
{
    if (trace_above(3))
        std::printf("Entering input_handler_read() stream %d state %d\n", stream, ti[0].tape_open);
    return yale_tape_read(stream, buffer, offset);
}
int input_handler_close(int stream, int mode) { return tape_handler_close(stream, mode); }
int input_handler_flush(int stream, int mode) { return tape_handler_flush(stream, mode); }
int input_handler_setpos(int stream, int blockno) { return tape_handler_setpos(stream, blockno); }
int input_handler_command(int, char *) { return 1; }
int eurogam_translator_init(void) { return yale::translator_init(); }
int eurogam_translator(int stream, uint16_t *out, uint16_t *outend) { return yale::translate(stream, out, outend); }
void *get_free_buffer(void) { return nullptr; }

} // extern "C"
