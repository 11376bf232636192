#include "file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tarvik {

bool write_all(int fd, const void *data, size_t n)
{
    const char *p = static_cast<const char *>(data);
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

std::string not_a_file(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    return path + (S_ISDIR(st.st_mode) ? " is a directory" : " is not a regular file");
}

} // namespace tarvik
