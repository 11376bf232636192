// The tags_disc plug-in: the disc handler frame with the TAGS block reader and the TAGS translator.
#include "disc_frame.h"
#include "plugin_trace.h"
#include "tags_block_reader.h"
#include "tags_translator.h"
#include "tarvikinput.h"

// The plug-in's name, which shared trace lines (such as the Xsys reader's skipped-block line)
// print as their prefix.
const char variant[] = "Tags";
// Bytes asked of each read; the on-line TAGS plug-in asks 16384.
int event_block_length = 32768;

extern "C" {

int input_handler_init(void) { return disc_handler_init(); }
int input_handler_open(int stream) { return disc_handler_open(stream); }
int dev_read(int stream, char *buffer, int *offset) { return tags_blocks_read(stream, buffer, offset); }
int input_handler_read(int stream, char *buffer, int *offset)
{
    // The frame takes the same block reader by pointer, so both reads return the data after the
    // 24-byte header, with *offset set to 24.
    return disc_handler_read(stream, buffer, offset, tags_blocks_read);
}
int input_handler_close(int stream, int) { return disc_handler_close(stream, true); }
int input_handler_flush(int stream, int) { return disc_handler_flush(stream); }
int input_handler_setpos(int stream, int blockno) { return disc_handler_setpos(stream, blockno); }
int input_handler_command(int number, char *message) { return disc_handler_command(number, message); }
// The same translator serves the on-line TAGS plug-in.
int eurogam_translator_init(void) { return tags_translator_init(); }
int eurogam_translator(int stream, uint16_t *out, uint16_t *outend)
{
    return tags_translate(stream, out, outend);
}

} // extern "C"
