// The device layer's front: drive names, the choice of backend, and the dispatch of each
// operation to the drive or the image.
#include "tape_device.h"

#include <unistd.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The text is cut to the device's message buffer; code comes back unchanged so a caller can write
// return tape_fail(...).
int tape_fail(tape_device *d, int code, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(d->message, sizeof d->message, format, args);
    va_end(args);
    return code;
}

void tape_image_variable(const char *drive, char *variable, size_t size)
{
    snprintf(variable, size, "TARVIK_TAPE_");
    size_t n = strlen(variable);
    // The loop stops one short of size to keep room for the terminator, so a long drive name is
    // cut. "st0" gives the prefix plus ST0, "rmt/0" the prefix plus RMT_0.
    for (const char *c = drive; *c && n + 1 < size; c++)
        variable[n++] = isalnum(static_cast<unsigned char>(*c)) ? static_cast<char>(toupper(*c)) : '_';
    variable[n] = '\0';
}

void tape_drive_path(const char *drive, char *path, size_t size)
{
    if (!drive || !*drive)
        snprintf(path, size, "/dev/rmt/0");
    else if (strncmp(drive, "st", 2) == 0)
        snprintf(path, size, "/dev/n%s", drive);
    else
        snprintf(path, size, "/dev/rmt/%s", drive);
}

int tape_device_open(tape_device *d, const char *drive, int flags)
{
    char variable[128];
    tape_image_variable(drive ? drive : "", variable, sizeof variable);
    const char *image = getenv(variable);
    // An image is used only when the variable holds a non-empty path; an unset or empty variable
    // falls through to the real drive.
    if (image && *image)
        return tape_image_open(d, image, flags);
    char path[256];
    tape_drive_path(drive, path, sizeof path);
    return tape_drive_open(d, path, flags);
}

int tape_device_close(tape_device *d)
{
    if (d->backend == tape_backend_none)
        return tape_fail(d, tape_err_offline, "no tape device open");
    int status = close(d->fd);
    // The device is marked closed even when close fails, so it can be opened again.
    d->fd = -1;
    d->backend = tape_backend_none;
    if (status != 0)
        return tape_fail(d, tape_err_io, "%s: close failed", d->path);
    return 0;
}

int tape_read(tape_device *d, char *buffer, int size)
{
    // Size, and in tape_op the count, are checked before the backend is chosen, so neither backend
    // sees a zero-sized request or a negative count.
    if (size < 1)
        return tape_fail(d, tape_err_request, "a read must ask for at least one byte");
    switch (d->backend) {
    case tape_backend_image: return image_read(d, buffer, size);
    case tape_backend_drive: return drive_read(d, buffer, size);
    default: return tape_fail(d, tape_err_offline, "no tape device open");
    }
}

int tape_write(tape_device *d, const char *buffer, int size)
{
    if (size < 1)
        return tape_fail(d, tape_err_request, "a record must hold at least one byte");
    switch (d->backend) {
    case tape_backend_image: return image_write(d, buffer, size);
    case tape_backend_drive: return drive_write(d, buffer, size);
    default: return tape_fail(d, tape_err_offline, "no tape device open");
    }
}

int tape_op(tape_device *d, int op, int count)
{
    if (count < 0)
        return tape_fail(d, tape_err_request, "negative count %d", count);
    switch (d->backend) {
    case tape_backend_image: return image_op(d, op, count);
    case tape_backend_drive: return drive_op(d, op, count);
    default: return tape_fail(d, tape_err_offline, "no tape device open");
    }
}

int tape_get_status(tape_device *d, tape_status *status)
{
    *status = tape_status{};
    switch (d->backend) {
    case tape_backend_image: return image_status(d, status);
    case tape_backend_drive: return drive_status(d, status);
    default: return tape_fail(d, tape_err_offline, "no tape device open");
    }
}
