// `tarvik tape`: lists and checks a labelled volume, writes files onto it and copies one out,
// through the labelled-tape library on a tape image or a drive.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "atl_stream.h"
#include "commands.h"
#include "korvalis.h"
#include "tape_volume.h"

namespace tarvik {
namespace {

// Runs the `tape` subcommands. List walks the volume through the device reader and prints it.
// Write checks every input file, mounts (labelling first when the mount asks for it) and writes
// each file as one tape file. Extract mounts the volume under the name the walk found, searches
// for the exact file name and copies its records to a local file. Every library call uses this one
// stream number, so a mount, its opens and closes, and its dismount must run in that order, with
// one file open at a time.
constexpr int stream = 1;

const char *const usage_text = "tape: usage: tarvik tape list IMAGE|DRIVE [--json], "
                               "tarvik tape write IMAGE|DRIVE --volume NAME [--block N] [--record N] [TAPENAME=]FILE..., "
                               "tarvik tape extract IMAGE|DRIVE NAME OUT";

// The library's text for a code, without its line end, and the code.
std::string library_text(int code)
{
    const char *text = atl_error_text(code);
    std::string s(text ? text : "unknown error");
    // Trailing newlines are dropped so the text fits on one complain line: for a text "bad
    // record\n" and code -3 the result is "bad record (-3)".
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s + " (" + std::to_string(code) + ")";
}

int usage_error()
{
    complain(usage_text);
    return 2;
}

int list_volume(const args &a)
{
    bool json = false;
    std::string where;
    // --json may come anywhere; exactly one other argument names the image or drive, and a second
    // one is a usage error.
    for (const std::string &s : a) {
        if (s == "--json")
            json = true;
        else if (where.empty())
            where = s;
        else
            return usage_error();
    }
    if (where.empty())
        return usage_error();
    tape_volume v;
    std::string error;
    if (!read_tape_volume(tape_drive_for(where), v, error)) {
        complain("tape: cannot open " + where + ": " + error);
        return 2;
    }
    print_tape_volume(v, json);
    // Exit 0 for a clean volume and 1 when the walk recorded faults, with the listing printed
    // either way; usage and open failures exit 2.
    return v.faults.empty() ? 0 : 1;
}

// The volume name of the tape in drive: from VOL1, or from the first HDR1 when there is none.
std::string volume_in(const std::string &drive)
{
    tape_volume v;
    std::string error;
    if (!read_tape_volume(drive, v, error))
        return {};
    return v.volume;
}

// Parsed `tape write` arguments. A record of 0 stands for the block length in fits_format; both
// numbers are passed by pointer to atlopen, and write_one prints the values left there.
struct write_options {
    std::string where;
    std::string volume;
    int block = 32768;
    int record = 0;
    std::vector<std::pair<std::string, std::string>> files; // name on tape, path
};

// Reads until record is full or the file ends: the count, or -1.
ssize_t read_whole(int fd, std::vector<char> &record)
{
    size_t got = 0;
    // Loops over short reads and EINTR so every record but the last is full: with record length
    // 1000, a 2500-byte file gives 1000, 1000, 500, then 0.
    while (got < record.size()) {
        ssize_t n = read(fd, record.data() + got, record.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

bool number_option(const args &a, size_t &i, int &value)
{
    // Takes the value after an option and advances i onto it; trailing characters, negatives and
    // values above atl_max_block are refused, so the int cast below cannot overflow.
    if (i + 1 >= a.size())
        return false;
    char *end = nullptr;
    long v = std::strtol(a[++i].c_str(), &end, 10);
    if (*end || v < 0 || v > atl_max_block)
        return false;
    value = static_cast<int>(v);
    return true;
}

std::string base_name(const std::string &path)
{
    // /tmp/a.dat gives a.dat; a path without a slash is its own name.
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool parse_write(const args &a, write_options &o)
{
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i] == "--volume" && i + 1 < a.size()) {
            o.volume = a[++i];
        } else if (a[i] == "--block") {
            if (!number_option(a, i, o.block))
                return false;
        } else if (a[i] == "--record") {
            if (!number_option(a, i, o.record))
                return false;
        } else if (o.where.empty()) {
            o.where = a[i];
        } else {
            // A later argument is a file: "TAPE=PATH" splits at the first '=', so "X=/p=q" writes
            // /p=q as X, and a plain path goes under its base name.
            size_t eq = a[i].find('=');
            if (eq == std::string::npos)
                o.files.emplace_back(base_name(a[i]), a[i]);
            else
                o.files.emplace_back(a[i].substr(0, eq), a[i].substr(eq + 1));
        }
    }
    // A volume name, a target and at least one file are all required.
    return !o.where.empty() && !o.volume.empty() && !o.files.empty();
}

// A file of records of the record length (the last may be shorter) as one tape file.
int write_one(const write_options &o, const std::string &name, const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        complain("tape: cannot read " + path + ": " + std::strerror(errno));
        return 1;
    }
    int blen = o.block, rlen = o.record;
    // blen and rlen are passed by pointer; the values left there size the record buffer and appear
    // in the summary line.
    int status = atlopen(stream, name.c_str(), 1, &blen, &rlen, 0, nullptr);
    if (status < 0) {
        close(fd);
        complain("tape: " + name + ": " + library_text(status));
        return 1;
    }
    std::vector<char> record(static_cast<size_t>(rlen));
    long records = 0;
    ssize_t n = 0;
    // Stops at end of file, at a read error or at a failed atlwrite, leaving the cause in n and
    // status; atlclose below runs in each case.
    while ((n = read_whole(fd, record)) > 0 && (status = atlwrite(stream, record.data(), static_cast<int>(n))) >= 0)
        records++;
    close(fd);
    int closed = atlclose(stream, 1, 0);
    if (n < 0 || status < 0 || closed < 0) {
        // A read error is reported first, then a failed write, then a failed close.
        complain("tape: " + name + ": " + (n < 0 ? "cannot read " + path : library_text(status < 0 ? status : closed)));
        return 1;
    }
    // The format letter is read from the stream after atlclose, as the library recorded it for
    // this file.
    char format = atl_get_stream(stream)->info.fdata.format;
    std::printf("%-17s format %c  block %d  record %d  records %ld%s\n", name.c_str(), format, blen, rlen, records,
                records == 0 ? "  (empty: not written)" : "");
    return 0;
}

// A fixed file with records shorter than its blocks pads its last record: refused unless the
// file is whole records.
bool fits_format(const write_options &o, const std::string &path)
{
    // Uses the same defaults as write_options. With block 32768 and record 80, if
    // atl_record_format gives 'F', an 800-byte file passes and an 810-byte one is refused. A
    // record not shorter than its block, another format or a file stat cannot see is let through,
    // and an unreadable file then fails in write_one.
    int blen = o.block ? o.block : atl_max_block;
    int rlen = o.record ? o.record : blen;
    struct stat st;
    if (rlen >= blen || atl_record_format(blen, rlen) != 'F' || stat(path.c_str(), &st) != 0)
        return true;
    return st.st_size % rlen == 0;
}

// Mounts the volume for writing, labelling a blank tape (or a new image) first.
int mount_for_writing(const write_options &o, const std::string &drive)
{
    int status = atlmount(stream, o.volume.c_str(), drive.c_str(), 1);
    // Any mount failure other than -7 is reported at once; on -7 the volume is labelled with its
    // name and mounted again, and a labelling failure is reported with its own code.
    if (status == -7) {
        status = atllabel(stream, o.volume.c_str(), drive.c_str());
        if (status == 0)
            status = atlmount(stream, o.volume.c_str(), drive.c_str(), 1);
    }
    if (status < 0) {
        complain("tape: cannot mount " + o.volume + " on " + o.where + " for writing: " + library_text(status));
        return 1;
    }
    return 0;
}

int write_volume(const args &a)
{
    write_options o;
    if (!parse_write(a, o))
        return usage_error();
    // Every file is checked before the mount, so a bad name or length stops the command with exit
    // 2 before anything is written.
    for (const auto &[name, path] : o.files) {
        std::string problem;
        if (name.empty() || name.size() > 80)
            problem = "the tape name of " + path + " must have 1 to 80 characters";
        else if (!fits_format(o, path))
            problem = path + " is not whole records of " + std::to_string(o.record) +
                      " bytes; a fixed-length file would pad its last record";
        if (!problem.empty()) {
            complain("tape: " + problem);
            return 2;
        }
    }
    std::string drive = tape_drive_for(o.where);
    if (mount_for_writing(o, drive) != 0)
        return 1;
    int status = 0;
    // Files are written in argument order, stopping at the first failure; the volume is dismounted
    // either way and that failure's status is returned.
    for (const auto &[name, path] : o.files)
        if ((status = write_one(o, name, path)) != 0)
            break;
    // The second mark after the last file ends the volume.
    atldismount(stream, 1, 0);
    return status;
}

// Opens the file called exactly name (the library takes a name's prefix): 0 or a library code.
int open_exactly(const std::string &name)
{
    int blen = 0, rlen = 0;
    // The first atlopen rewinds and later ones search on from where the last stopped. A prefix
    // match that is not the exact name, such as DATA2 when DATA is wanted, is closed and the
    // search goes on until the name is found or atlopen fails.
    for (int rewind = 1;; rewind = 0) {
        int status = atlopen(stream, name.c_str(), 0, &blen, &rlen, rewind, nullptr);
        if (status < 0)
            return status;
        const char *found = atl_get_stream(stream)->info.fdata.filename;
        // The stored name is a space-padded field of up to 80 bytes; it is trimmed and then
        // compared without regard to case.
        std::string full(found, strnlen(found, 80));
        while (!full.empty() && full.back() == ' ')
            full.pop_back();
        if (strcasecmp(full.c_str(), name.c_str()) == 0)
            return 0;
        atlclose(stream, 0, 0);
    }
}

int copy_out(const std::string &out)
{
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        complain("tape: cannot write " + out + ": " + std::strerror(errno));
        return 1;
    }
    std::vector<char> record(atl_max_block + 8);
    int n = 0;
    long records = 0, bytes = 0;
    // Each atlread result is written as one chunk; the loop ends at 0 after the last record, at a
    // negative library code or at a short write.
    while ((n = atlread(stream, record.data())) > 0) {
        if (write(fd, record.data(), static_cast<size_t>(n)) != n)
            break;
        records++;
        bytes += n;
    }
    bool ok = n == 0 && close(fd) == 0;
    // On any failure the partly written OUT is unlinked, so a failed extract leaves no output file
    // behind.
    if (!ok) {
        if (n >= 0)
            close(fd);
        unlink(out.c_str());
        complain("tape: " + (n < 0 ? library_text(n) : "cannot write " + out));
        return 1;
    }
    std::printf("%ld records, %ld bytes\n", records, bytes);
    return 0;
}

int extract_file(const args &a)
{
    // Takes exactly IMAGE|DRIVE, the tape name and the output path.
    if (a.size() != 3)
        return usage_error();
    std::string drive = tape_drive_for(a[0]);
    // The volume name comes from the device walk, so extract needs no --volume; it is then mounted
    // with mode 0 rather than write's 1.
    std::string volume = volume_in(drive);
    int status = atlmount(stream, volume.c_str(), drive.c_str(), 0);
    if (status < 0) {
        complain("tape: cannot mount " + a[0] + ": " + library_text(status));
        return 1;
    }
    if ((status = open_exactly(a[1])) < 0) {
        atldismount(stream, 0, 0);
        // A -11 from the search is reported with the library text for code -14.
        complain("tape: " + a[1] + ": " + library_text(status == -11 ? -14 : status));
        return 1;
    }
    status = copy_out(a[2]);
    // The stream is closed and the volume dismounted whatever copy_out returned.
    atlclose(stream, 0, 0);
    atldismount(stream, 0, 0);
    return status;
}

} // namespace

int tape_command(const args &a)
{
    // The first word picks the subcommand, which receives only the arguments after it; a missing
    // or unknown one is a usage error with exit 2.
    if (a.empty())
        return usage_error();
    if (help_option(a[0]))
        return help_status;
    args rest(a.begin() + 1, a.end());
    if (a[0] == "list")
        return list_volume(rest);
    if (a[0] == "write")
        return write_volume(rest);
    if (a[0] == "extract")
        return extract_file(rest);
    return usage_error();
}

} // namespace tarvik
