// The xsys_net plug-in: blocks asked of a data server over UDP, on the on-line handler frame,
// translated by the simple list translator.
#include <cstdio>
#include <cstdlib>

#include "cf_path.h"
#include "disc_frame.h"
#include "list_translator.h"
#include "net_spy.h"
#include "online_frame.h"
#include "plugin_trace.h"
#include "tarvikcntl.h"
#include "tarvikinput.h"

const char variant[] = "Xsys";
// The bytes asked of each network read, and the size online_dev_read clips to.
int event_block_length = 32768;

namespace {

const char warning_name[] = "Euroball";

// Logs only when a block was lost or an answer skipped; duplicates are not reported.
void log_losses(int stream)
{
    if (spy_counters.skipped == 0 && spy_counters.lost == 0)
        return;
    char text[160];
    std::snprintf(text, sizeof text, "Euroball stream %d: %llu blocks lost, %llu answers skipped as too long or too short\n",
                  stream, spy_counters.lost.load(), spy_counters.skipped.load());
    sort_message(text, 1);
}

} // namespace

extern "C" {

int input_handler_init(void)
{
    instream = 1;
    char text[160];
    // A configuration path that is too long is only reported, and init still returns 1.
    if (!build_cf_file(basedir)) {
        std::snprintf(text, sizeof text, "Net input handler: configuration path too long (at most %d characters)\n",
                      cf_file_size - 1);
        sort_message(text, 1);
    }
    // The poll interval printed is the default that set_sleep_time kept.
    if (!set_sleep_time(std::getenv("SORTSLEEPTIME"))) {
        std::snprintf(text, sizeof text, "SORTSLEEPTIME is not a number of milliseconds from 1 to 600000; polling every %d ms\n",
                      num_sleep_msec);
        sort_message(text, 1);
    }
    input_handler_type = NET_HANDLER;
    sort_message("Starting Euroball Net input handler ...\n", 0);
    return 1;
}

// Opens stream 1 with the spysource text and the spyport the host set.
int input_handler_open(int) { return sortSpyOpen(1, spysource, &spyport); }

int dev_read(int stream, char *buffer, int *offset)
{
    return online_dev_read(stream, buffer, offset, sortSpyRead, warning_name);
}

// disc_handler_read drives dev_read, which polls the network reader through the on-line frame.
int input_handler_read(int stream, char *buffer, int *offset)
{
    return disc_handler_read(stream, buffer, offset, dev_read);
}

int input_handler_close(int stream, int)
{
    int rc = sortSpyClose(1);
    char text[64];
    std::snprintf(text, sizeof text, "Euroball stream %d: Closed\n", stream);
    sort_message(text, 0);
    // The counters outlive the close and are reset by the next sortSpyOpen, so they can still be
    // logged here.
    log_losses(stream);
    return rc;
}

int input_handler_flush(int, int) { return 0; }
int input_handler_setpos(int, int) { return 0; }

int input_handler_command(int number, char *message)
{
    // The spy source command fills spysource and, like every command, still goes on to the disc
    // handler.
    if (number == INPUT_COMMAND_SPY_SOURCE)
        set_spy_source(message);
    return disc_handler_command(number, message);
}

unsigned long long input_handler_skipped_blocks(int)
{
    // Lost numbers plus skipped answers; duplicates are not counted.
    return spy_counters.lost + spy_counters.skipped;
}

int eurogam_translator_init(void) { return 0; }
// Translation is handed to list_translate.
int eurogam_translator(int stream, uint16_t *out, uint16_t *outend) { return list_translate(stream, out, outend); }

} // extern "C"
