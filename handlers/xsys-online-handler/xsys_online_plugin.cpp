// The xsys_online plug-in: blocks from the acquisition's spy ring, translated by the Fera
// translator in its Xsys framing.
#include "fera_translator.h"
#include "plugin_trace.h"
#include "spy_frame.h"
#include "spy_ring.h"
#include "tarvikinput.h"

// Exposes the host's C entry points for one spy stream. Init, read and close go through the shared
// spy helpers with the euroball flavour. Reads pass from spy_handler_read to dev_read and then to
// sortSpyRead, and open and close pass 1 to the spy calls. Translation is the Fera translator in
// its Xsys form, while flush and setpos do nothing and return 0.
const char variant[] = "Xsys";
int event_block_length = 32768;

namespace {

const spy_flavour euroball{"Euroball", "Starting Euroball Net input handler ...\n"};

} // namespace

extern "C" {

int input_handler_init(void) { return spy_handler_init(euroball); }
int input_handler_open(int) { return sortSpyOpen(1); }
int dev_read(int, char *buffer, int *offset) { return spy_dev_read(euroball, buffer, offset, sortSpyRead); }
int input_handler_read(int stream, char *buffer, int *offset)
{
    return spy_handler_read(stream, buffer, offset, dev_read);
}
int input_handler_close(int stream, int)
{
    return spy_handler_closed(euroball, stream, sortSpyClose(1), spy_ring_skipped(1));
}
int input_handler_flush(int, int) { return 0; }
int input_handler_setpos(int, int) { return 0; }
int input_handler_command(int number, char *message) { return spy_handler_command(number, message, true); }
int eurogam_translator_init(void) { return fera_translator_init(); }
int eurogam_translator(int stream, uint16_t *out, uint16_t *outend)
{
    return xsys_translate(stream, out, outend);
}
// Only stream 1 has a ring, so any other stream reports zero skipped blocks.
unsigned long long input_handler_skipped_blocks(int stream) { return stream == 1 ? spy_ring_skipped(1) : 0; }

} // extern "C"
