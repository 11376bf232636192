// The xsys_list_disc plug-in: the disc handler frame with the Xsys record reader and the simple
// list translator, which needs no configuration.
#include "disc_frame.h"
#include "list_translator.h"
#include "plugin_trace.h"
#include "tarvikinput.h"
#include "xsys_record_reader.h"

const char variant[] = "Xsys";
int event_block_length = 1024;

extern "C" {

int input_handler_init(void) { return disc_handler_init(); }
int input_handler_open(int stream) { return disc_handler_open(stream); }
int dev_read(int stream, char *buffer, int *offset) { return xsys_records_read(stream, buffer, offset); }
int input_handler_read(int stream, char *buffer, int *offset)
{
    return disc_handler_read(stream, buffer, offset, xsys_records_read);
}
int input_handler_close(int stream, int) { return disc_handler_close(stream, true); }
int input_handler_flush(int stream, int) { return disc_handler_flush(stream); }
int input_handler_setpos(int stream, int blockno) { return disc_handler_setpos(stream, blockno); }
int input_handler_command(int number, char *message) { return disc_handler_command(number, message); }
int eurogam_translator_init(void) { return 0; }
int eurogam_translator(int stream, uint16_t *out, uint16_t *outend)
{
    return list_translate(stream, out, outend);
}

} // extern "C"
