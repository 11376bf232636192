// The tape device layer under the labelled-tape library: one non-rewinding drive, either a real
// Linux drive (/dev/nst*, driven through the mtio requests) or a tape image file in the SIMH .tap
// layout that behaves like such a drive in variable-block mode.
//
// Every operation returns 0 or a positive count on success and a negative tape_error on failure;
// a failure also leaves a one-line text in the device's message.
#pragma once

#include <cstddef>

// The motions of tape_op. The values are those of the Linux MTIOCTOP requests, so that a count
// and an operation read the same in a trace on either backend.
enum tape_motion {
    tape_fsf = 1,   // space forward over n tape marks; stop on the far side of the last
    tape_bsf = 2,   // space back over n tape marks; stop on the near (beginning) side of the last
    tape_fsr = 3,   // space forward n records
    tape_bsr = 4,   // space back n records
    tape_weof = 5,  // write n tape marks
    tape_rew = 6,   // rewind
    tape_offl = 7,  // rewind and unload
    tape_nop = 8,   // nothing; checks the device
    tape_bsfm = 10, // space back over n tape marks, then forward over the last: the start of a file
    tape_setblk = 20 // set the block size; 0 is variable-block mode
};

enum tape_error {
    tape_err_io = -1,          // a system call failed (the message holds its reason)
    tape_err_damaged = -2,     // the image is damaged at the current position
    tape_err_too_long = -3,    // the block is longer than the read asked for; it has been passed
    tape_err_end_of_data = -4, // no more records: the end of the recorded data or of the medium
    tape_err_bot = -5,         // spacing back reached the beginning of the tape
    tape_err_mark = -6,        // record spacing met a tape mark and stopped past it
    tape_err_protected = -7,   // a write to a device opened for reading
    tape_err_offline = -8,     // no device open, or the tape has been unloaded
    tape_err_request = -9      // an operation, count or size the device does not accept
};

enum tape_backend { tape_backend_none, tape_backend_drive, tape_backend_image };

// The largest record an image may hold: a record length is 24 bits in the image layout, the
// upper byte is reserved for flags we do not write and treat as damage.
constexpr unsigned long tape_image_max_record = 0x00FFFFFFul;

struct tape_status {
    bool online;          // a tape is loaded and ready
    bool bot;             // at the beginning of the tape
    bool after_mark;      // the last motion passed a tape mark
    bool end_of_data;     // at the end of the recorded data
    bool write_protected; // opened for reading only
    long file_number;     // tape marks passed since the beginning; -1 when unknown
    long block_number;    // records since the last tape mark; -1 when unknown
};

struct tape_device {
    tape_backend backend = tape_backend_none;
    int fd = -1;
    bool writable = false;
    bool unloaded = false;
    // Image state: the byte offset of the next record's leading length, and the drive's counters.
    long long pos = 0;
    bool after_mark = false;
    long file_number = 0;
    long block_number = 0;
    char path[4096] = {0};
    char message[512] = {0};
};

// The environment variable that maps a drive name to an image file: TARVIK_TAPE_ plus the name
// upper-cased, any character other than a letter or digit turned into '_' (st0 -> TARVIK_TAPE_ST0).
// The variable holds the image path, which may be far longer than a drive name field.
void tape_image_variable(const char *drive, char *variable, size_t size);

// The device file of a drive name: /dev/n plus the name for names beginning "st" (st0 ->
// /dev/nst0, the non-rewinding drive), /dev/rmt/ plus the name otherwise, /dev/rmt/0 when the
// name is empty.
void tape_drive_path(const char *drive, char *path, size_t size);

// Opens drive name `drive` read-only (flags 0) or read-write (flags 2): the image the drive is
// mapped to when its variable is set, else the real drive.
int tape_device_open(tape_device *d, const char *drive, int flags);
// Opens an image file directly. Read-write creates a missing file (an empty tape).
int tape_image_open(tape_device *d, const char *path, int flags);
int tape_drive_open(tape_device *d, const char *path, int flags);
int tape_device_close(tape_device *d);

// Reads one record of at most `size` bytes: its length, 0 at a tape mark (which is passed).
int tape_read(tape_device *d, char *buffer, int size);
// Writes one record of `size` bytes (at least 1); what followed on the tape is gone.
int tape_write(tape_device *d, const char *buffer, int size);
// One motion of tape_motion with its count.
int tape_op(tape_device *d, int op, int count);
int tape_get_status(tape_device *d, tape_status *status);

// The image backend's own entry points, called by the ones above.
int image_read(tape_device *d, char *buffer, int size);
int image_write(tape_device *d, const char *buffer, int size);
int image_op(tape_device *d, int op, int count);
int image_status(tape_device *d, tape_status *status);
int drive_read(tape_device *d, char *buffer, int size);
int drive_write(tape_device *d, const char *buffer, int size);
int drive_op(tape_device *d, int op, int count);
int drive_status(tape_device *d, tape_status *status);

// Sets the device's message and returns code.
int tape_fail(tape_device *d, int code, const char *format, ...) __attribute__((format(printf, 3, 4)));
