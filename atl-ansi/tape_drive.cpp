// The drive backend: a Linux SCSI tape drive through read, write and the mtio requests.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mtio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tape_device.h"

namespace {

int system_failure(tape_device *d, const char *what)
{
    // ENOMEM, which a read gives for a block longer than its buffer, becomes tape_err_too_long;
    // EACCES or EROFS becomes tape_err_protected; anything else tape_err_io. This must run before
    // any other call can change errno, since both code and text come from it.
    int code = errno == ENOMEM ? tape_err_too_long : errno == EACCES || errno == EROFS ? tape_err_protected
                                                                                         : tape_err_io;
    return tape_fail(d, code, "%s: %s: %s", d->path, what, strerror(errno));
}

// Our motions map one to one onto the driver's requests; the table keeps that explicit.
int mtio_request(int op)
{
    // An operation outside tape_motion gives -1, which drive_op turns into tape_err_request
    // without calling the driver.
    switch (op) {
    case tape_fsf: return MTFSF;
    case tape_bsf: return MTBSF;
    case tape_fsr: return MTFSR;
    case tape_bsr: return MTBSR;
    case tape_weof: return MTWEOF;
    case tape_rew: return MTREW;
    case tape_offl: return MTOFFL;
    case tape_nop: return MTNOP;
    case tape_bsfm: return MTBSFM;
    case tape_setblk: return MTSETBLK;
    default: return -1;
    }
}

} // namespace

int tape_drive_open(tape_device *d, const char *path, int flags)
{
    if (d->backend != tape_backend_none)
        return tape_fail(d, tape_err_request, "the device is already open");
    if (flags != 0 && flags != 2)
        return tape_fail(d, tape_err_request, "unknown open flags %d", flags);
    // The descriptor is opened before d is reset, so a failed open leaves d untouched apart from
    // its message.
    int fd = open(path, (flags == 0 ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        return tape_fail(d, tape_err_io, "%s: %s", path, strerror(errno));
    *d = tape_device{};
    d->backend = tape_backend_drive;
    d->fd = fd;
    d->writable = flags == 2;
    snprintf(d->path, sizeof d->path, "%s", path);
    return 0;
}

int drive_read(tape_device *d, char *buffer, int size)
{
    // The driver's count is returned as it stands: 0 at a tape mark, the record's length
    // otherwise.
    ssize_t n = read(d->fd, buffer, static_cast<size_t>(size));
    return n < 0 ? system_failure(d, "read") : static_cast<int>(n);
}

int drive_write(tape_device *d, const char *buffer, int size)
{
    ssize_t n = write(d->fd, buffer, static_cast<size_t>(size));
    // A short write is returned as its count, not as an error.
    return n < 0 ? system_failure(d, "write") : static_cast<int>(n);
}

int drive_op(tape_device *d, int op, int count)
{
    int request = mtio_request(op);
    if (request < 0)
        return tape_fail(d, tape_err_request, "unknown tape operation %d", op);
    mtop command{};
    command.mt_op = static_cast<short>(request);
    // The count is passed through unchanged; tape_op has already refused a negative one.
    command.mt_count = count;
    if (ioctl(d->fd, MTIOCTOP, &command) != 0)
        return system_failure(d, "tape operation");
    return 0;
}

int drive_status(tape_device *d, tape_status *status)
{
    mtget state{};
    if (ioctl(d->fd, MTIOCGET, &state) != 0)
        return system_failure(d, "tape status");
    status->online = GMT_ONLINE(state.mt_gstat) != 0;
    status->bot = GMT_BOT(state.mt_gstat) != 0;
    status->after_mark = GMT_EOF(state.mt_gstat) != 0;
    status->end_of_data = GMT_EOD(state.mt_gstat) != 0;
    status->write_protected = GMT_WR_PROT(state.mt_gstat) != 0;
    // The driver's own counters are copied; it reports -1 when it does not know the position.
    status->file_number = state.mt_fileno;
    status->block_number = state.mt_blkno;
    return 0;
}
