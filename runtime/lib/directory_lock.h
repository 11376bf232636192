// One writer of a sort directory's spectra at a time. A sort holds the lock from loading the
// saved spectra until it has saved them, and `tarvik merge` holds its output directory's lock
// while it writes; without it two of them would each add to the same saved counts and the
// later save would replace the other's.
#pragma once

#include <string>

namespace tarvik {

// In the sort directory; made on first use and never removed, since removing it would let two
// processes lock two different files of that name.
inline const char *const lock_file_name = ".tarvik.lock";

class directory_lock {
public:
    directory_lock() = default;
    ~directory_lock() { release(); }
    directory_lock(const directory_lock &) = delete;
    directory_lock &operator=(const directory_lock &) = delete;

    // Locks DIR without waiting; false with a message when another process holds it or the lock
    // file cannot be made. The lock lasts until this object goes or the process ends.
    bool take(const std::string &dir, std::string &error);
    bool held() const { return fd_ >= 0; }
    void release();

private:
    int fd_ = -1;
};

} // namespace tarvik
