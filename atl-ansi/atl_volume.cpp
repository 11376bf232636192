// The volume level: the streams, the device helpers, mount, label, dismount and verbosity.
#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "atl_stream.h"

namespace {

// One state per stream number 1 to atl_streams; atl_get_stream maps number n to element n-1, and
// every routine reaches its stream's device, labels and block buffer through it.
atl_stream streams[atl_streams];

constexpr int max_label_search = 9; // blocks looked at for a VOL1 (or a HDR1) label

bool is_image(const device_info *record)
{
    return record->tape.backend == tape_backend_image;
}

// Copies the effective user's login name into name, cut to size; name stays empty when the lookup
// fails, so the label's owner is then built from an empty string.
void login_name(char *name, size_t size)
{
    struct passwd entry, *found = nullptr;
    char buffer[1024];
    name[0] = '\0';
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
        snprintf(name, size, "%s", found->pw_name);
}

// After a mount or a rewind: finds VOL1 (or a HDR1, which is stepped back over so that it is read
// again) in the first blocks; the volume name into volume. 0, -7 for an empty tape, -5 otherwise.
int find_volume_label(atl_stream *s, char *volume, int *first_length)
{
    // The first block settles the empty and malformed cases; later blocks are only searched, so a
    // tape mark or a too-long block after the first just moves the search on, for at most
    // max_label_search blocks.
    for (int i = 0; i < max_label_search; i++) {
        int n = atl_read_block(s, atl_max_block);
        if (i == 0)
            *first_length = n;
        // A tape mark or the end of the data as the very first block means nothing was written:
        // -7.
        if (i == 0 && (n == 0 || n == tape_err_end_of_data))
            return -7;
        if (i == 0 && n != ansi_label_length)
            return -5;
        if (read_vol1(s->block, n, volume) == 0) {
            memcpy(s->vol1, s->block, sizeof s->vol1);
            return 0;
        }
        // A HDR1 with no VOL1 before it: the volume name comes from its file-set field, and the
        // tape is stepped back one record so that read_ansi_headers finds the HDR1 again.
        if (n == ansi_label_length && memcmp(s->block, "HDR1", 4) == 0) {
            memcpy(s->hdr1, s->block, sizeof s->hdr1);
            memcpy(volume, reinterpret_cast<const ansi_hdr1 *>(s->hdr1)->fileset, 6);
            volume[6] = '\0';
            return tape_op(&s->info.tape, tape_bsr, 1) < 0 ? -5 : 0;
        }
        // Any other read failure ends the search; tape_err_too_long only means a long block was
        // passed.
        if (n < 0 && n != tape_err_too_long)
            return -5;
    }
    return -5;
}

// Returns -81 for a stream number outside 1 to atl_streams, -6 for a name of more than six
// characters, -1 for a mode other than 0 (read) or 1 (write), else 0. The null check comes first
// because atl_say dereferences s.
int mount_checks(int stream, const char *volume, int mode, atl_stream *s)
{
    if (!s) {
        fprintf(stderr, "atlinit: Invalid stream number %d\n", stream);
        return -81;
    }
    if (strlen(volume) > 6) {
        atl_say(s, "atlmount: vol name too long %s\n", volume);
        return -6;
    }
    return mode == 0 || mode == 1 ? 0 : -1;
}

// Rewinds a freshly opened drive and sets variable-length blocks.
int prepare_drive(atl_stream *s, const char *device)
{
    if (tape_op(&s->info.tape, tape_rew, 0) < 0) {
        atl_perror(s, "atlmount");
        return -50;
    }
    atl_say(s, "atlmount: rewound tape device %s \n", device);
    // A failure to set variable-block mode is only reported; the mount goes on.
    if (tape_op(&s->info.tape, tape_setblk, 0) < 0)
        atl_perror(s, "atlmount");
    if (!is_image(&s->info))
        sleep(1); // a drive takes a moment to settle
    atl_say(s, "atlmount: Set variable block length for %s\n", device);
    return 0;
}

// On success the device stays open, positioned after the label. On failure it is closed and
// find_volume_label's -7 or -5 is returned; the first block's length picks the message, so a first
// block of 2048 bytes prints the wrong-length text, while a label-sized block that is not VOL1
// prints the not-vol1 text.
int read_volume(atl_stream *s, const char *device, char *label)
{
    int length = 0;
    int status = find_volume_label(s, label, &length);
    if (status == 0)
        return 0;
    close_tape_device(&s->info, 0, 0);
    if (status == -7) {
        fprintf(stderr, "atlmount read vol1: %s\n", s->info.tape.message);
        fprintf(stderr, "atlmount: %s Invalid header record length %d/%d\n", device, length, ansi_label_length);
        atl_say(s, "atlmount: %s Uninitialised tape\n", device);
    } else if (length != ansi_label_length) {
        fprintf(stderr, "atlmount: %s Invalid header record length %d/%d\n", device, length, ansi_label_length);
        atl_say(s, "atlmount: %s vol1 header has wrong length\n", device);
    } else {
        atl_say(s, "atlmount: %s first block not vol1 header\n", device);
    }
    return status;
}

} // namespace

atl_stream *atl_get_stream(int stream)
{
    // Stream 1 gives streams[0]; 0 and atl_streams + 1 give null.
    return stream >= 1 && stream <= atl_streams ? &streams[stream - 1] : nullptr;
}

void atl_say(const atl_stream *s, const char *format, ...)
{
    // s must be non-null; callers check the stream first.
    if (!s->verbose)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
}

void atl_perror(const atl_stream *s, const char *what)
{
    if (s->verbose)
        fprintf(stderr, "%s: %s\n", what, s->info.tape.message);
}

void toupperstring(char *text)
{
    for (; *text; text++)
        *text = static_cast<char>(toupper(static_cast<unsigned char>(*text)));
}

// Each cut keeps the "st" of an st-style name and drops the rest of the prefix: /dev/rst0,
// /dev/nrst0, /dev/st0 and /dev/nst0 all become st0, and /dev/rmt/0 becomes 0, which
// tape_drive_path maps to /dev/nst0 and /dev/rmt/0. Matching ignores case; a null name gives an
// empty string, any other name is returned whole.
const char *atl_reduce_device(const char *name)
{
    static const struct {
        const char *prefix;
        size_t cut;
    } prefixes[] = {{"/dev/rst", 6}, {"/dev/nrst", 7}, {"/dev/st", 5}, {"/dev/nst", 6}, {"/dev/rmt/", 9}};
    if (!name)
        return "";
    for (const auto &p : prefixes)
        if (strncasecmp(name, p.prefix, strlen(p.prefix)) == 0)
            return name + p.cut;
    return name;
}

int open_tape_device(device_info *record, int flags, const char *name, const atl_stream *s)
{
    // An already open record is left as it is and counts as success, so the caller goes on with
    // the device that is already open.
    if (record->fd != 0) {
        fprintf(stderr, "atl: Stream already open\n");
        return 0;
    }
    // Only 0 (read) and 2 (read-write) reach the device layer; anything else is -3.
    if (flags != 0 && flags != 2)
        return -3;
    char path[256];
    // The path is built only for the message; tape_device_open does its own lookup and may pick an
    // image instead.
    tape_drive_path(name, path, sizeof path);
    atl_say(s, "open_tape_device: %s ...\n", path);
    record->tape = tape_device{};
    if (tape_device_open(&record->tape, name, flags) < 0) {
        if (s->verbose)
            fprintf(stderr, "korvalis: error opening device: %s\n", record->tape.message);
        return -1;
    }
    // fd doubles as the open flag: nonzero from here until close_tape_device, or atllabel, sets it
    // back to 0.
    record->fd = record->tape.fd;
    snprintf(record->device, sizeof record->device, "%s", name ? name : "");
    return 0;
}

void close_tape_device(device_info *record, int tapemark, int unload)
{
    if (record->fd == 0)
        return;
    // The tape mark is written at the current position, before the rewind or unload.
    if (tapemark)
        tape_op(&record->tape, tape_weof, 1);
    tape_op(&record->tape, unload ? tape_offl : tape_rew, 0);
    tape_device_close(&record->tape);
    record->vol_mounted = FALSE;
    record->file_open = FALSE;
    record->fd = 0;
}

int tape_online(device_info *record)
{
    // The no-op first checks that the device answers; either failure is printed whatever the
    // verbosity and counts as offline.
    if (tape_op(&record->tape, tape_nop, 0) < 0) {
        fprintf(stderr, "tape_online: %s\n", record->tape.message);
        return 0;
    }
    tape_status status;
    if (tape_get_status(&record->tape, &status) < 0) {
        fprintf(stderr, "MTstatus: %s\n", record->tape.message);
        return 0;
    }
    return status.online ? 1 : 0;
}

// Only the drive backend is touched; image I/O uses pread and pwrite at its own pos, so the
// descriptor's offset does not matter there.
void fix2gblimit(device_info *record)
{
    // A drive's file offset means nothing, but a 32-bit offset must not reach 2 GiB.
    if (record->tape.backend == tape_backend_drive && lseek(record->fd, 0, SEEK_CUR) > 0x40000000)
        lseek(record->fd, 0, SEEK_SET);
}

// Every block read goes through here so that the drive's offset check follows each read.
int atl_read_block(atl_stream *s, int size)
{
    int n = tape_read(&s->info.tape, s->block, size);
    fix2gblimit(&s->info);
    return n;
}

// Opens the device for mode 0 (read) or 1 (write), checks it is online, rewinds it and sets
// variable blocks, finds the volume label and compares it with volume. Every failure after the
// open closes the device again; -2 covers both a failed open and an offline drive, the latter with
// errno set to EIO.
extern "C" int atlmount(int stream, const char *volume, const char *device, int mode)
{
    atl_stream *s = atl_get_stream(stream);
    volume = volume ? volume : "";
    int status = mount_checks(stream, volume, mode, s);
    if (status < 0)
        return status;
    const char *name = atl_reduce_device(device);
    if (*name)
        atl_say(s, "attempting to open volume %s on device %s for ", volume, name);
    else
        atl_say(s, "attempting to open volume %s on device /dev/rmt/0 for ", volume);
    atl_say(s, mode == 0 ? "reading...\n" : "writing...\n");
    if (open_tape_device(&s->info, mode == 0 ? 0 : 2, name, s) < 0) {
        atl_say(s, "error during open\n");
        return -2;
    }
    atl_say(s, "device opened %s\n", name);
    if (!tape_online(&s->info)) {
        close_tape_device(&s->info, 0, 0);
        errno = EIO;
        return -2;
    }
    if ((status = prepare_drive(s, name)) < 0) {
        close_tape_device(&s->info, 0, 0);
        return status;
    }
    char label[8];
    if ((status = read_volume(s, name, label)) < 0)
        return status;
    char wanted[8];
    // The wanted name is padded with spaces to six characters and compared case-insensitively, so
    // "ab" matches a label read as "AB    ".
    snprintf(wanted, sizeof wanted, "%-6s", volume);
    if (strncasecmp(wanted, label, 6) != 0) {
        close_tape_device(&s->info, 0, 0);
        fprintf(stderr, "atlmount: %s wrong volume <%6s> (%6s)\n", name, label, wanted);
        return -4;
    }
    memcpy(s->info.fdata.volume, label, 7);
    s->info.vol_mounted = TRUE;
    s->info.just_mounted = TRUE;
    s->info.file_open = FALSE;
    atl_say(s, "volume %s mounted on %s\n", label, name);
    return 0;
}

static int label_checks(int stream, const char *volume, atl_stream *s)
{
    if (!s) {
        fprintf(stderr, "atlinit: Invalid stream number %d\n", stream);
        return -81;
    }
    if (strlen(volume) > 6) {
        atl_say(s, "atlinit: vol name too long %s\n", volume);
        return -25;
    }
    return 0;
}

// Rewinds, writes the VOL1 block, then two tape marks to end the recorded data, then rewinds; the
// first failing step skips the rest and gives -50.
static int write_volume_label(atl_stream *s, const ansi_vol1 *label)
{
    tape_device *t = &s->info.tape;
    if (tape_op(t, tape_rew, 0) < 0 || tape_write(t, reinterpret_cast<const char *>(label), sizeof *label) < 0 ||
        tape_op(t, tape_weof, 2) < 0 || tape_op(t, tape_rew, 0) < 0) {
        atl_perror(s, "atllabel");
        return -50;
    }
    return 0;
}

// A null or empty volume becomes "DATA". The device is opened read-write, and the stream is left
// closed and not mounted afterwards, so atlmount is needed before any file is read or written. A
// failed open gives -27.
extern "C" int atllabel(int stream, const char *volume, const char *device)
{
    atl_stream *s = atl_get_stream(stream);
    volume = volume && *volume ? volume : "DATA";
    if (s)
        atl_say(s, "atllabel: stream=%d, volume='%s', tape='%s'\n", stream, volume, device ? device : "");
    int status = label_checks(stream, volume, s);
    if (status < 0)
        return status;
    char owner[64];
    login_name(owner, sizeof owner);
    ansi_vol1 label;
    build_vol1(&label, volume, owner);
    // rmt only changes which form of the device name the message shows.
    bool rmt = device && strncasecmp(device, "/dev/rmt/", 9) == 0;
    const char *name = atl_reduce_device(device);
    if (!*name)
        atl_say(s, "attempting to initialise volume %s on device /dev/rmt/0\n", volume);
    else
        atl_say(s, rmt ? "attempting to initialise volume %s on device /dev/rmt/%s with sol=%d\n"
                       : "attempting to initialise volume %s on device /dev/nr%s with sol=%d\n",
                volume, name, rmt ? 1 : 0);
    if (open_tape_device(&s->info, 2, name, s) < 0) {
        atl_say(s, "error during open\n");
        return -27;
    }
    atl_say(s, "device opened %s\n", name);
    status = write_volume_label(s, &label);
    // Closed directly rather than through close_tape_device, so no further rewind is issued; fd
    // and vol_mounted are reset by hand to match.
    tape_device_close(&s->info.tape);
    s->info.fd = 0;
    s->info.vol_mounted = FALSE;
    if (status < 0)
        return status;
    atl_say(s, "volume %s initialised\n", volume);
    return 0;
}

extern "C" int atldismount(int stream, int tapemark, int unload)
{
    atl_stream *s = atl_get_stream(stream);
    if (!s)
        return -81;
    atl_say(s, "dismounting tape\n");
    // Returns 0 whether or not a device was open; close_tape_device does nothing on a closed
    // stream.
    close_tape_device(&s->info, tapemark, unload);
    atl_say(s, "tape dismounted\n");
    return 0;
}

extern "C" int atlverbose(int stream, int level)
{
    atl_stream *s = atl_get_stream(stream);
    if (!s)
        return -81;
    s->verbose = level;
    // The new level is returned, so 0 means verbosity is now off, not a failure.
    return level;
}

extern "C" int atl_set_bailout_status_routine(int stream, atl_bailout_routine routine)
{
    atl_stream *s = atl_get_stream(stream);
    if (!s)
        return -81;
    s->bailout = routine;
    return 0;
}

// The name is the stored file name up to the first space or comma, at most 17 characters. The
// buffer is static and shared by all streams, so each call overwrites the last result; an unknown
// stream gives an empty string.
extern "C" char *atlgetfilename(int stream)
{
    static char name[18];
    atl_stream *s = atl_get_stream(stream);
    name[0] = '\0';
    if (!s)
        return name;
    size_t i = 0;
    const char *f = s->info.fdata.filename;
    for (; i < 17 && f[i] && f[i] != ' ' && f[i] != ','; i++)
        name[i] = f[i];
    name[i] = '\0';
    return name;
}
