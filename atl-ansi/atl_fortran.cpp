// The twins for Fortran callers: every argument by address, character arguments blank-padded
// with their lengths at the end of the argument list.
#include <cstring>
#include <string>

#include "korvalis.h"

namespace {

// A character argument as a C string, cut at its first blank.
std::string text_of(const char *field, size_t length)
{
    // A null argument becomes an empty string.
    if (!field)
        return {};
    size_t n = 0;
    // Stops at the length, a zero or the first blank. For example, "TAPE01    " of length 10 gives
    // "TAPE01", and "MY FILE" gives only "MY".
    while (n < length && field[n] && field[n] != ' ')
        n++;
    return std::string(field, n);
}

} // namespace

extern "C" {

int atllabel_(int *stream, char *volume, char *device, size_t volume_length, size_t device_length)
{
    // The temporaries' c_str pointers stay valid until the whole call returns.
    return atllabel(*stream, text_of(volume, volume_length).c_str(), text_of(device, device_length).c_str());
}

int atlmount_(int *stream, char *volume, char *device, int *mode, size_t volume_length, size_t device_length)
{
    return atlmount(*stream, text_of(volume, volume_length).c_str(), text_of(device, device_length).c_str(), *mode);
}

int atldismount_(int *stream, int *tapemark, int *unload)
{
    return atldismount(*stream, *tapemark, *unload);
}

int atlopen_(int *stream, char *name, int *mode, int *blen, int *rlen, int *rewind, size_t name_length)
{
    // No run-file record is passed, so a wildcard name is matched as one pattern. blen and rlen
    // stay addresses, so the opened file's lengths come back to the caller.
    return atlopen(*stream, text_of(name, name_length).c_str(), *mode, blen, rlen, *rewind, nullptr);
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

// Copies the name cut to result_length and pads the rest with blanks, with no zero. For example,
// "DATA" into 8 characters gives "DATA    ".
void atlgetfilename_(char *result, size_t result_length, int *stream)
{
    const char *name = atlgetfilename(*stream);
    size_t n = strlen(name);
    if (n > result_length)
        n = result_length;
    memcpy(result, name, n);
    memset(result + n, ' ', result_length - n);
}

int atl_set_bailout_status_routine_(int *stream, atl_bailout_routine routine)
{
    return atl_set_bailout_status_routine(*stream, routine);
}
}
