// The library's error catalogue: one text per code, printed by atlperror.
#include <cstdio>

#include "atl_stream.h"

namespace {

// Pairs a code from the library's calls (zero or negative) with the line atlperror prints for it.
struct atl_error_text_entry {
    int code;
    const char *text;
};

// Codes are unique, so a lookup finds at most one text. Each text ends in a newline, so it can be
// printed as it stands. The readers' codes atl_not_ansi (-5) and atl_faulty_structure (-12) land
// on the atlmount and atlopen lines.
const atl_error_text_entry catalogue[] = {
    {0, "successful completion\n"},
    {-1, "atlmount: unknown file open mode\n"},
    {-2, "atlmount: error during open\n"},
    {-3, "atlmount: invalid tape drive\n"},
    {-4, "atlmount: wrong tape\n"},
    {-5, "atlmount: not ansi format tape\n"},
    {-6, "atlmount: invalid volume name\n"},
    {-10, "atlopen: no volume currently mounted\n"},
    {-11, "atlopen: end of volume\n"},
    {-12, "atlopen: faulty file structure (not ansi tape?)\n"},
    {-13, "atlopen: file already open\n"},
    {-14, "atlopen: file not found\n"},
    {-15, "atlopen: unknown open mode\n"},
    {-16, "atlopen: invalid record size\n"},
    {-17, "atlopen: invalid block size\n"},
    {-20, "atlclose: no open file to be closed\n"},
    {-21, "atlclose: faulty file structure\n"},
    {-22, "atlclose: unknown close mode\n"},
    {-25, "atllabel: invalid volume name\n"},
    {-26, "atllabel: invalid tape drive\n"},
    {-27, "atllabel: error during open\n"},
    {-30, "atlwrite: invalid record size\n"},
    {-31, "atlwrite: error writing to tape\n"},
    {-32, "atlwrite: file not open\n"},
    {-40, "atlread: invalid block size (faulty structure)\n"},
    {-41, "atlread: error reading from tape\n"},
    {-42, "atlread: file not open\n"},
    {-50, "atl: error positioning tape\n"},
    {-60, "atlrewind: wrong device\n"},
    {-61, "atlrewind: file not open\n"},
    {-62, "atlrewind: error positioning tape\n"},
    {-70, "atlskip: record number invalid (negative)\n"},
    {-71, "atlskip: file not open\n"},
    {-72, "atlskip: blocks are not fixed format\n"},
    {-73, "atlskip: error positioning tape\n"},
    {-80, "atl: stream not connected\n"},
    {-81, "atl: stream idinvalid\n"},
    {-82, "atl: stream in use\n"},
};

} // namespace

// Searches the table in order and returns the matching text, or nullptr for a code not listed,
// such as -7.
const char *atl_error_text(int code)
{
    for (const atl_error_text_entry &e : catalogue)
        if (e.code == code)
            return e.text;
    return nullptr;
}

extern "C" int atlversion(void)
{
    return 20;
}

// The same number under the trailing-underscore name that Fortran callers link against.
extern "C" int atlversion_(void)
{
    return atlversion();
}

// Prints to stderr either way; returns 0 for a listed code, or -1 after printing "unknown error".
extern "C" int atlperror(int code)
{
    const char *text = atl_error_text(code);
    fputs(text ? text : "unknown error\n", stderr);
    return text ? 0 : -1;
}

// Fortran twin: the code comes by address.
extern "C" int atlperror_(int *code)
{
    return atlperror(*code);
}
