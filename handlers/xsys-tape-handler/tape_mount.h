// Mounting the run file's volume for reading, with the operator's time to load it.
#pragma once

// Mounts volume on drive device for the stream, retrying while the drive is not on line. 0 when
// mounted; -1 after the library's or the handler's message when it failed or waiting was given
// up (the sort stopping, the host's run state, too many retries).
int mount_for_reading(int stream, const char *volume, const char *device);

// The waits between retries and their number. TARVIK_TAPE_WAIT=SECONDS replaces both waits
// (tests use 0); TARVIK_TAPE_RETRIES=N sets the most retries.
// The waits and the library's verbosity while waiting depend on the deliverable: xsys_tape
// waits 10 s, then 30 s, verbose; yale_tape 60 s every time and Gammasphere 10 s, then 60 s,
// both silent.
struct mount_waits {
    int first = 10, later = 30;
    long retries = 99999999;
    int verbosity = 5;
};
mount_waits mount_waits_of(const char *deliverable);
mount_waits mount_waits_now();
