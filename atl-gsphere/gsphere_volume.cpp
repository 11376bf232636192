// The volume level of the unlabelled-tape library: mount, dismount, verbosity, file name and the
// bail-out routine. A mount reads no label; the volume is always called TAPE.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "gsphere_state.h"

namespace {

// One state per stream number, 1 to atl_streams; atl_stream maps number n to element n-1. Being
// static, every stream starts with vol_mounted and file_open false and bailout null.
gsphere_stream streams[atl_streams];

// The drive name without the device directory it may be given with.
const char *reduced_device(const char *device)
{
    // cut is the offset of the name kept. For example, "/dev/nrst0" cut at 7, "/dev/rst0" at 6,
    // "/dev/nst0" at 6 and "/dev/st0" at 5 all give "st0", and "/dev/rmt/0" cut at 9 gives "0".
    // Matching ignores case, and the first prefix that matches wins.
    struct {
        const char *prefix;
        size_t cut;
    } const prefixes[] = {{"/dev/rst", 6}, {"/dev/nrst", 7}, {"/dev/st", 5}, {"/dev/nst", 6}, {"/dev/rmt/", 9}};
    for (const auto &p : prefixes)
        if (strncasecmp(device, p.prefix, std::strlen(p.prefix)) == 0)
            return device + p.cut;
    return device;
}

// A stream whose device is already open is not opened again, and the call still returns 0, so a
// second atlmount goes on with the device it already has.
int open_device(gsphere_stream *s, const char *device, int flags)
{
    if (s->tape.backend != tape_backend_none) {
        if (s->verbose)
            std::fprintf(stderr, "atl: Stream already open\n");
        return 0;
    }
    if (tape_device_open(&s->tape, device, flags) < 0) {
        if (s->verbose)
            std::fprintf(stderr, "korvalis: error opening device: %s\n", s->tape.message);
        return -1;
    }
    return 0;
}

// A failing no-op or a failing status request is printed even when the stream is not verbose, and
// counts as off line.
bool drive_online(gsphere_stream *s)
{
    tape_status st;
    if (tape_op(&s->tape, tape_nop, 1) < 0) {
        std::fprintf(stderr, "tape_online: %s\n", s->tape.message);
        return false;
    }
    if (tape_get_status(&s->tape, &st) < 0) {
        std::fprintf(stderr, "MTstatus: %s\n", s->tape.message);
        return false;
    }
    return st.online;
}

} // namespace

gsphere_stream *atl_stream(int stream)
{
    return stream >= 1 && stream <= atl_streams ? &streams[stream - 1] : nullptr;
}

// The device is only touched when it is open, but the mount and open flags are cleared in every
// case, so dismounting a stream never opened still succeeds.
void close_tape(gsphere_stream *s, bool tape_mark, bool unload)
{
    if (s->tape.backend != tape_backend_none) {
        if (tape_mark)
            tape_op(&s->tape, tape_weof, 1);
        tape_op(&s->tape, unload ? tape_offl : tape_rew, 1);
        tape_device_close(&s->tape);
    }
    s->vol_mounted = false;
    s->file_open = false;
}

// No label is written: every argument is ignored and the result is always 0.
extern "C" int atllabel(int, const char *, const char *)
{
    return 0;
}

extern "C" int atlmount(int stream, const char *volume, const char *device, int mode)
{
    gsphere_stream *s = atl_stream(stream);
    if (!s) {
        std::fprintf(stderr, "atlinit: Invalid stream number %d\n", stream);
        return -81;
    }
    // A null volume is accepted; any name of more than six characters is refused before the device
    // is touched.
    if (volume && std::strlen(volume) > 6) {
        if (s->verbose)
            std::fprintf(stderr, "atlmount: vol name too long %s\n", volume);
        return -6;
    }
    if (mode != 0 && mode != 1)
        return -1;
    const char *name = reduced_device(device ? device : "");
    if (s->verbose) {
        if (*name)
            std::fprintf(stderr, "attempting to open volume %s on device %s for ", volume ? volume : "", device);
        else
            std::fprintf(stderr, "attempting to open volume %s on device /dev/rmt/0 for ", volume ? volume : "");
        std::fputs(mode == 0 ? "reading...\n" : "writing...\n", stderr);
    }
    // Mode 0 opens the device with flags 0 and mode 1 with flags 2.
    if (open_device(s, name, mode == 0 ? 0 : 2) < 0) {
        if (s->verbose)
            std::fprintf(stderr, "error during open\n");
        return -2;
    }
    if (s->verbose)
        std::fprintf(stderr, "device opened %s\n", s->tape.path);
    // An off-line drive is rewound and closed again, and errno is set to EIO, so the caller sees
    // the same -2 as a failed open.
    if (!drive_online(s)) {
        close_tape(s, false, false);
        errno = EIO;
        return -2;
    }
    if (tape_op(&s->tape, tape_rew, 1) < 0) {
        if (s->verbose)
            std::fprintf(stderr, "atlmount: %s\n", s->tape.message);
        close_tape(s, false, false);
        return -50;
    }
    // A failure here is only reported: the mount goes on.
    if (tape_op(&s->tape, tape_setblk, 0) < 0 && s->verbose)
        std::fprintf(stderr, "atlmount: %s\n", s->tape.message);
    // The volume argument is not kept; every mounted volume is named TAPE.
    std::snprintf(s->fdata.volume, sizeof s->fdata.volume, "TAPE");
    // open_for_writing clears just_mounted.
    s->vol_mounted = s->just_mounted = true;
    s->file_open = false;
    if (s->verbose)
        std::fprintf(stderr, "volume %s mounted\n", s->fdata.volume);
    return 0;
}

extern "C" int atldismount(int stream, int tape_mark, int unload)
{
    gsphere_stream *s = atl_stream(stream);
    if (!s)
        return -81;
    if (s->verbose)
        std::fprintf(stderr, "dismounting tape\n");
    close_tape(s, tape_mark != 0, unload != 0);
    if (s->verbose)
        std::fprintf(stderr, "tape dismounted\n");
    return 0;
}

// The level is returned even when the stream number is invalid and nothing is stored.
extern "C" int atlverbose(int stream, int level)
{
    gsphere_stream *s = atl_stream(stream);
    if (s)
        s->verbose = level;
    return level;
}

extern "C" int atlversion(void)
{
    return 1;
}

extern "C" int atl_set_bailout_status_routine(int stream, atl_bailout_routine routine)
{
    gsphere_stream *s = atl_stream(stream);
    if (!s)
        return -81;
    s->bailout = routine;
    return 0;
}

// All calls share one static buffer, so each call overwrites the previous result. Up to 17
// characters are copied, stopping at a NUL, blank or comma; for example, "run1" gives "run1". An
// invalid stream gives an empty string.
extern "C" char *atlgetfilename(int stream)
{
    static char name[18];
    gsphere_stream *s = atl_stream(stream);
    name[0] = '\0';
    if (!s)
        return name;
    size_t n = 0;
    while (n < 17 && n < sizeof s->fdata.filename && s->fdata.filename[n] && s->fdata.filename[n] != ' ' &&
           s->fdata.filename[n] != ',')
        n++;
    std::memcpy(name, s->fdata.filename, n);
    name[n] = '\0';
    return name;
}
