// The twins of the entry points for callers that pass every argument by address and each
// string as a blank-padded field with a hidden length: the string is cut at its first blank.
#include <cstddef>
#include <string>

#include "atl_gsphere.h"

namespace {

std::string field(const char *text, size_t length)
{
    std::string s(text ? text : "", text ? length : 0);
    size_t end = s.find_first_of(" \0", 0, 2);
    return end == std::string::npos ? s : s.substr(0, end);
}

} // namespace

extern "C" {

int atllabel_(int *stream, char *volume, char *device, size_t volume_len, size_t device_len)
{
    return atllabel(*stream, field(volume, volume_len).c_str(), field(device, device_len).c_str());
}

int atlmount_(int *stream, char *volume, char *device, int *mode, size_t volume_len, size_t device_len)
{
    return atlmount(*stream, field(volume, volume_len).c_str(), field(device, device_len).c_str(), *mode);
}

int atldismount_(int *stream, int *tape_mark, int *unload)
{
    return atldismount(*stream, *tape_mark, *unload);
}

int atlopen_(int *stream, char *name, int *mode, int *blen, int *rlen, int *rewind, size_t name_len)
{
    return atlopen(*stream, field(name, name_len).c_str(), *mode, blen, rlen, *rewind, nullptr);
}

int atlclose_(int *stream, int *mode, int *rewind)
{
    return atlclose(*stream, *mode, *rewind);
}

int atlread_(int *stream, char *buffer)
{
    return atlread(*stream, buffer);
}

int atlwrite_(int *stream, char *buffer, int *length)
{
    return atlwrite(*stream, buffer, *length);
}

int atlrewind_(int *stream, int *flag)
{
    return atlrewind(*stream, *flag);
}

int atlskip_(int *stream, int *n)
{
    return atlskip(*stream, *n);
}

int atlverbose_(int *stream, int *level)
{
    return atlverbose(*stream, *level);
}

int atlversion_(void)
{
    return atlversion();
}

int atlperror_(int *code)
{
    return atlperror(*code);
}

int atl_set_bailout_status_routine_(int *stream, atl_bailout_routine routine)
{
    return atl_set_bailout_status_routine(*stream, routine);
}

} // extern "C"
