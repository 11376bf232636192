#include "spectra_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

#include "file_io.h"

namespace tarvik {
namespace {

constexpr char magic[8] = {'T', 'V', 'K', 'S', 'P', 'E', 'C', '1'};
constexpr uint32_t format_version = 1;

void put32(std::string &out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

void put64(std::string &out, uint64_t v)
{
    put32(out, static_cast<uint32_t>(v));
    put32(out, static_cast<uint32_t>(v >> 32));
}

struct reader {
    std::ifstream &in;
    uint64_t left;   // bytes of the file not read yet: no record may claim more
    bool get(void *p, size_t n)
    {
        if (n > left)
            return false;
        left -= n;
        return static_cast<bool>(in.read(static_cast<char *>(p), static_cast<std::streamsize>(n)));
    }
    bool get32(uint32_t &v)
    {
        unsigned char b[4];
        if (!get(b, 4))
            return false;
        v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
        return true;
    }
    bool get_int(int &v)
    {
        uint32_t u;
        if (!get32(u))
            return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool get64(uint64_t &v)
    {
        uint32_t lo, hi;
        if (!get32(lo) || !get32(hi))
            return false;
        v = lo | static_cast<uint64_t>(hi) << 32;
        return true;
    }
};

std::string record_head(const spectrum_def &d)
{
    std::string out;
    put32(out, static_cast<uint32_t>(d.name.size()));
    out += d.name;
    for (int v : {d.type, d.precision, d.disc, d.chans[0], d.chans[1], d.chans[2]})
        put32(out, static_cast<uint32_t>(v));
    put64(out, static_cast<uint64_t>(d.space));
    return out;
}

bool read_record(reader &r, stored_spectrum &s)
{
    uint32_t len;
    if (!r.get32(len) || len == 0 || len > max_spectrum_name_length)
        return false;
    s.def.name.resize(len);
    if (!r.get(s.def.name.data(), len))
        return false;
    spectrum_def &d = s.def;
    uint64_t space;
    if (!r.get_int(d.type) || !r.get_int(d.precision) || !r.get_int(d.disc) || !r.get_int(d.chans[0]) ||
        !r.get_int(d.chans[1]) || !r.get_int(d.chans[2]) || !r.get64(space))
        return false;
    // A damaged record must not make us allocate what the file does not hold, nor give shapes
    // that the readers of the channels would divide by or index with.
    if (space > static_cast<uint64_t>(max_spectrum_bytes) || space > r.left)
        return false;
    if (d.type < 0 || d.type > 4 || (d.precision != 1 && d.precision != 2 && d.precision != 4) ||
        space % static_cast<uint64_t>(d.precision) != 0 || d.chans[0] < 0 || d.chans[1] < 0 || d.chans[2] < 0)
        return false;
    d.space = static_cast<long long>(space);
    if (!spectrum_size_problem(d).empty())
        return false;
    s.data.resize(static_cast<size_t>(space));
    return r.get(s.data.data(), s.data.size());
}

// Makes the rename itself durable; a directory that cannot be synced has still been renamed in.
void sync_directory_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool load_spectra_file(const std::string &path, std::vector<stored_spectrum> &out, std::string &error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return true;
    in.seekg(0, std::ios::end);
    reader r{in, static_cast<uint64_t>(std::max<std::streamoff>(in.tellg(), 0))};
    in.seekg(0);
    char head[8];
    uint32_t version, count;
    if (!r.get(head, 8) || std::memcmp(head, magic, 8) != 0 || !r.get32(version) || !r.get32(count)) {
        error = path + " is not a spectra file";
        return false;
    }
    if (version != format_version) {
        error = path + " has format version " + std::to_string(version) + ", not " + std::to_string(format_version);
        return false;
    }
    std::set<std::string> names;
    for (uint32_t i = 0; i < count; i++) {
        stored_spectrum s;
        if (!read_record(r, s) || !names.insert(s.def.name).second) {
            error = path + " is damaged at spectrum " + std::to_string(i + 1) + " of " + std::to_string(count);
            return false;
        }
        out.push_back(std::move(s));
    }
    // Bytes after the last spectrum the count declares may be spectra the count has lost: a
    // sort that took the rest would write them back without them.
    if (r.left != 0) {
        error = path + " is damaged: " + std::to_string(r.left) + " bytes follow its " + std::to_string(count) +
                " spectra";
        return false;
    }
    return true;
}

bool spectra_file_sync = true;

bool save_spectra_file(const std::string &path, const std::vector<spectrum_ref> &spectra, std::string &error)
{
    // A temporary file of its own beside the old one, so that the rename replaces it whole and
    // a save that fails leaves it as it was.
    std::string temp = path + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0 || ::fchmod(fd, 0644) != 0) {
        error = "cannot create " + temp + ": " + std::strerror(errno);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
        }
        return false;
    }
    std::string head(magic, sizeof magic);
    put32(head, format_version);
    put32(head, static_cast<uint32_t>(spectra.size()));
    bool ok = write_all(fd, head.data(), head.size());
    for (const spectrum_ref &s : spectra) {
        std::string rec = record_head(*s.def);
        ok = ok && write_all(fd, rec.data(), rec.size()) &&
             write_all_in_halves(fd, s.data, static_cast<size_t>(s.def->space));
    }
    ok = ok && (!spectra_file_sync || ::fsync(fd) == 0);
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    if (spectra_file_sync)
        sync_directory_of(path);
    return true;
}

} // namespace tarvik
