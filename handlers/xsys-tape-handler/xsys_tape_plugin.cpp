// The xsys_tape plug-in: the tape input handler with the labelled-tape library, the Xsys record
// reader and the Fera translator in its Xsys framing, all linked in.
#include <cstdio>

#include "fera_translator.h"
#include "plugin_trace.h"
#include "tape_handler.h"
#include "tarvikinput.h"

const char variant[] = "Xsys";
// The most bytes of a tape record handed to the host; longer records are cut.
int event_block_length = TARVIK_MAX_BLOCK_LENGTH;

extern "C" {

int input_handler_init(void) { return tape_handler_init(); }
int input_handler_open(int stream) { return tape_handler_open(stream); }
int dev_read(int stream, char *buffer, int *offset) { return xsys_tape_read(stream, buffer, offset); }
int input_handler_read(int stream, char *buffer, int *offset)
{
    if (trace_above(3))
        std::printf("Entering input_handler_read() stream %d state %d\n", stream, ti[0].tape_open);
    int ret = xsys_tape_read(stream, buffer, offset);
    if (ret > 0 && trace_above(3))
        std::printf("InputHandlerRead: stream %d buffer %x ret %d\n", stream, trace_address(buffer), ret);
    return ret;
}
int input_handler_close(int stream, int mode) { return tape_handler_close(stream, mode); }
int input_handler_flush(int stream, int mode) { return tape_handler_flush(stream, mode); }
int input_handler_setpos(int stream, int blockno) { return tape_handler_setpos(stream, blockno); }
int input_handler_command(int, char *) { return 1; }
int eurogam_translator_init(void) { return fera_translator_init(); }
int eurogam_translator(int stream, uint16_t *out, uint16_t *outend)
{
    return xsys_translate(stream, out, outend);
}
void *get_free_buffer(void) { return nullptr; }

} // extern "C"
