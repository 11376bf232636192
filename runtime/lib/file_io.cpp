/*
 * Writes whole buffers to descriptors, retrying short and interrupted writes, and runs large work
 * as two halves on two threads. write_all_in_halves reads the descriptor's current offset, has
 * in_halves run pwrite_all on each half at its own offset, then moves the offset past the data.
 * not_a_file stats a path to say why it is not a regular file.
 */
#include "file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace tarvik {

bool write_all(int fd, const void *data, size_t n)
{
    const char *p = static_cast<const char *>(data);
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        // A return of 0 also counts as failure, so a descriptor that accepts nothing cannot loop
        // forever.
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool pwrite_all(int fd, const void *data, size_t n, off_t at)
{
    const char *p = static_cast<const char *>(data);
    while (n > 0) {
        ssize_t w = ::pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        at += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

void in_halves(size_t n, size_t align, size_t least, const std::function<void(size_t, size_t)> &fn)
{
    // The cut is rounded down to a multiple of align: n = 10000 with align 4096 gives mid = 5000 /
    // 4096 * 4096 = 4096.
    size_t mid = n / 2 / align * align;
    if (n < least || mid == 0) {
        fn(0, n);
        return;
    }
    std::thread second([&] { fn(mid, n); });
    fn(0, mid);
    second.join();
}

bool write_all_in_halves(int fd, const void *data, size_t n)
{
    off_t start = ::lseek(fd, 0, SEEK_CUR);
    if (start < 0)
        return write_all(fd, data, n);
    const char *p = static_cast<const char *>(data);
    bool ok[2] = {true, true};
    in_halves(n, 4096, size_t(16) << 20, [&](size_t from, size_t to) {
        ok[from != 0] = pwrite_all(fd, p + from, to - from, start + static_cast<off_t>(from));
    });
    return ok[0] && ok[1] && ::lseek(fd, start + static_cast<off_t>(n), SEEK_SET) >= 0;
}

std::string not_a_file(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    return path + (S_ISDIR(st.st_mode) ? " is a directory" : " is not a regular file");
}

} // namespace tarvik
