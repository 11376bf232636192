#include "directory_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvik {
namespace {

// The process holding a lock on FD's file, for the message; 0 when it cannot be told.
long holder(int fd)
{
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    return ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK ? probe.l_pid : 0;
}

} // namespace

// Closing any descriptor of the file would drop the process's lock on it, so a lock taken again
// closes the old one first.
void directory_lock::release()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// A record lock (fcntl) rather than flock: it also holds between machines on a network file
// system, where two sorts of one directory may run on different hosts.
bool directory_lock::take(const std::string &dir, std::string &error)
{
    release();
    std::string path = dir + "/" + lock_file_name;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot make the lock file " + path + ": " + std::strerror(errno);
        return false;
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &lock) != 0) {
        int e = errno;
        if (e == EACCES || e == EAGAIN) {
            long pid = holder(fd);
            error = "another sort or merge" + (pid > 0 ? " (process " + std::to_string(pid) + ")" : std::string()) +
                    " is using " + dir;
        } else {
            error = "cannot lock " + path + ": " + std::strerror(e);
        }
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

} // namespace tarvik
