// The handler frame of the on-line sources: the poll loop of dev_read, the conversion of a
// block to host order, the poll interval and the source command.
#pragma once

// Bytes asked of each read; the block-length command changes it.
extern int event_block_length;
// Milliseconds between polls of an idle source (SORTSLEEPTIME, default 100).
extern int num_sleep_msec;
// The stream the reader serves; always 1.
extern int instream;

// Reads one block from the source into buffer: its length, 0 when none is there yet, -1 on an
// error, or a negative code below -1 when the source has ended.
using spy_reader = int (*)(int stream, char *buffer, int maxlen);

// The run state in which an idle source is polled again instead of ending the read.
constexpr int online_run_state = 5;

// Sets num_sleep_msec from the text of SORTSLEEPTIME (null: the default). A value that is not a
// whole number from 1 to 600000 keeps the default and returns false.
bool set_sleep_time(const char *text);

// Polls the source until a block comes, the run state ends polling or the source ends; hands on
// the block in host order from offset 0. warning names the deliverable in the truncation line.
int online_dev_read(int stream, char *buffer, int *offset, spy_reader read, const char *warning);

// The block of length bytes as it came from the source, in host order: the twelve 32-bit words
// at bytes 8-55 reversed, then every 16-bit word swapped.
void online_block_to_host(char *buffer, int length);

// Waits the poll interval: ms x 1024 microseconds, long intervals included.
void wait_poll_interval(int ms);

// Command 2 copies the message into the host's spysource.
void set_spy_source(const char *message);
