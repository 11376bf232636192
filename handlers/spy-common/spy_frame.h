// The handler frame of the on-line readers: init, the polling device read with its byte swaps,
// close and the commands. The device operations (sortSpyOpen/Read/Close) are the ring's or, for a
// network source, the network's; the frame calls the read through a pointer.
#pragma once

// Bytes asked of each read; each deliverable defines it with its default.
extern int event_block_length;

// Milliseconds between two polls of an empty source (SORTSLEEPTIME, default 100).
extern int num_sleep_msec;

struct spy_flavour {
    const char *name;            // "Euroball", "TAGS": prefixes the close and truncation lines
    const char *start_message;   // logged by init
};

using spy_read_fn = int (*)(int stream, char *buffer, int maxlen);

// SORTSLEEPTIME as milliseconds: a decimal from 0 up; anything else (or none) gives 100.
int spy_sleep_msec(const char *text);

int spy_handler_init(const spy_flavour &f);
int spy_handler_read(int stream, char *buffer, int *offset, int (*dev)(int, char *, int *));
// Polls read until a block comes or the run ends, then swaps it into our byte order.
int spy_dev_read(const spy_flavour &f, char *buffer, int *offset, spy_read_fn read);
// Logs "<name> stream N: Closed" and the blocks the source skipped, if any; returns rc.
int spy_handler_closed(const spy_flavour &f, int stream, int rc, unsigned long long skipped);
// Command 1 (block length) and, when takes_source, command 2 (the source text).
int spy_handler_command(int number, const char *message, bool takes_source);

// Waits msec × 1024 microseconds, in slices, ending early once the run is no longer polling.
void spy_wait(int msec);
// True while the host wants an idle source polled.
bool spy_polling();
