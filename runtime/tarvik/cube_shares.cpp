/*
 * Adds the sym4d hypercubes of a sort's shares, or of merged sort directories, into one cube and
 * writes that cube's projection and allocation into the summed spectra. program_cube_of reads the
 * cube's channel count, file and spectrum names from the sym4d INIT define in cdata.sort, and the
 * other functions locate cubes from that. A cube_update holds the replacement in a temporary file
 * beside the target: prepare writes the sum, set_spectra copies its totals into the spectra,
 * install renames it over the target while a hard link keeps the old cube, and keep commits. An
 * update destroyed before keep puts the old cube back, or removes the new one when none existed
 * before.
 */
#include "cube_shares.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "spectra_file.h"
#include "sym4d.h"

namespace tarvik {
namespace {

const char init_define[] = "#define EXEC_INIT_ARGS_sym4d ";

// The INIT text's fields, split at the commas outside double quotes, quotes removed.
std::vector<std::string> init_fields(const std::string &text)
{
    // Starts with one empty field, so text without commas gives one field and each comma opens the
    // next; `64,"a,b.cube",x` gives 64, a,b.cube and x.
    std::vector<std::string> out(1);
    bool quoted = false;
    for (char ch : text) {
        if (ch == '"')
            quoted = !quoted;
        else if (ch == ',' && !quoted)
            out.emplace_back();
        else
            out.back() += ch;
    }
    return out;
}

std::string spectrum_named(const std::string &field)
{
    // A field not starting with "sp_" names no spectrum and gives ""; "sp_GAM" gives "gam".
    std::string name = field.compare(0, 3, "sp_") == 0 ? field.substr(3) : "";
    for (char &ch : name)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return name;
}

bool exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

bool same_directory(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Channel ch of a saved spectrum set to value, cut to the channel's width as the sort's own
// setting of it is.
void set_channel(stored_spectrum &s, size_t ch, uint64_t value)
{
    // Channels lie precision bytes apart, so channel 3 of a 2-byte spectrum starts at byte 6.
    unsigned char *at = s.data.data() + ch * static_cast<size_t>(s.def.precision);
    if (s.def.precision == 4) {
        int32_t v = static_cast<int32_t>(value);
        std::memcpy(at, &v, 4);
    } else if (s.def.precision == 2) {
        // Wraps as a store in the sort would: 70000 becomes 4464 in a 2-byte channel.
        int16_t v = static_cast<int16_t>(value);
        std::memcpy(at, &v, 2);
    } else {
        *at = static_cast<unsigned char>(value);
    }
}

// The sort fills only a one-dimensional memory spectrum from the cube; so does the sum.
void set_from(std::vector<stored_spectrum> &sum, const std::string &name, const std::vector<uint64_t> &values)
{
    for (stored_spectrum &s : sum) {
        // An empty name, from an INIT text that named no such spectrum, matches nothing.
        if (name.empty() || s.def.name != name || s.def.type != 0 || s.def.disc || s.def.precision < 1)
            continue;
        // Bounded by the values, the declared channels (a negative count counts as 0) and the
        // bytes actually held, so no write passes the end of data.
        size_t n = std::min({values.size(), static_cast<size_t>(std::max(s.def.chans[0], 0)),
                             s.data.size() / static_cast<size_t>(s.def.precision)});
        for (size_t ch = 0; ch < n; ch++)
            set_channel(s, ch, values[ch]);
    }
}

} // namespace

bool program_cube_of(const std::string &dir, program_cube &c)
{
    std::ifstream in(dir + "/cdata.sort");
    // Only the first INIT line counts; a file with none, or one that cannot be opened, gives
    // false.
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, sizeof init_define - 1, init_define) != 0)
            continue;
        std::vector<std::string> f = init_fields(line.substr(sizeof init_define - 1));
        if (f.size() < 5 || f[1].empty())
            return false;
        char *end = nullptr;
        long n = std::strtol(f[0].c_str(), &end, 10);
        // A count outside 1 to 4096, or followed by other text, leaves channels 0; cube_bytes then
        // takes the size from the existing file.
        c.channels = end != f[0].c_str() && *end == '\0' && n > 0 && n <= 4096 ? static_cast<int>(n) : 0;
        c.file = f[1];
        // one spectrum alone is the allocation spectrum
        std::string first = f.size() > 5 ? spectrum_named(f[5]) : "", second = f.size() > 6 ? spectrum_named(f[6]) : "";
        c.projection = second.empty() ? "" : first;
        c.allocation = second.empty() ? first : second;
        return true;
    }
    return false;
}

std::string sort_cube(const std::string &dir, const program_cube &c)
{
    // Relies on file being non-empty, which program_cube_of ensures when it returns true.
    return c.file[0] == '/' ? c.file : dir + "/" + c.file;
}

std::string share_cube_name(const program_cube &c)
{
    // With no slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    return c.file.substr(c.file.rfind('/') + 1);
}

long long cube_bytes(const std::string &dir)
{
    program_cube c;
    if (!program_cube_of(dir, c))
        return 0;
    struct stat st;
    if (c.channels)
        return static_cast<long long>(sym4d_header_bytes + 4 * sym4d_cells(c.channels));
    // No channel count and no file yet gives 0 bytes.
    return stat(sort_cube(dir, c).c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

std::string cube_refusal(const std::string &dir)
{
    program_cube c;
    if (!program_cube_of(dir, c) || !exists(sort_cube(dir, c)))
        return "";
    std::string path = sort_cube(dir, c), why;
    int n = 0;
    if (!sym4d_file_channels(path, n, why))
        return why + "; move it away or sort with -c";
    if (c.channels && n != c.channels)
        return path + " holds a hypercube of " + std::to_string(n) + " channels, the program's has " +
               std::to_string(c.channels) + "; move it away or sort with -c";
    return "";
}

cube_update::~cube_update()
{
    if (!temp_.empty() && !installed_)
        unlink(temp_.c_str());
    // Installed but not kept: the old cube goes back over the target, or the new one is removed
    // when there was none before.
    if (installed_ && !kept_) {
        if (had_old_)
            rename(old_.c_str(), target_.c_str());
        else
            unlink(target_.c_str());
    }
}

bool cube_update::prepare(const std::string &target, const std::vector<std::string> &parts, std::string &why)
{
    target_ = target;
    std::string tmp = target + ".XXXXXX";
    // mkstemp fills in the XXXXXX in place, so tmp then holds the real name; being beside the
    // target keeps the later rename on one file system.
    int fd = mkstemp(tmp.data());
    if (fd < 0) {
        why = "cannot write beside " + target + ": " + std::strerror(errno);
        return false;
    }
    temp_ = tmp;
    bool ok = sym4d_add_files(parts, fd, total_, why);
    if (ok && (fchmod(fd, 0644) != 0 || fsync(fd) != 0)) {
        why = "cannot write " + temp_ + ": " + std::strerror(errno);
        ok = false;
    }
    // A close failure is reported only when nothing failed before, so the first reason stays in
    // why.
    if (::close(fd) != 0 && ok) {
        why = "cannot write " + temp_ + ": " + std::strerror(errno);
        ok = false;
    }
    return ok;
}

void cube_update::set_spectra(const program_cube &c, std::vector<stored_spectrum> &sum) const
{
    set_from(sum, c.projection, total_.projection);
    set_from(sum, c.allocation, total_.allocation);
}

bool cube_update::install(std::string &why)
{
    if (temp_.empty())
        return true;
    old_ = temp_ + ".old";
    had_old_ = exists(target_);
    // The hard link keeps the old cube under old_ after the rename replaces target_, so the
    // destructor can move it back.
    if (had_old_ && link(target_.c_str(), old_.c_str()) != 0) {
        why = "cannot keep " + target_ + " while it is replaced: " + std::strerror(errno);
        return false;
    }
    // rename swaps target_ in one step, so readers see either the old cube or the whole new one.
    if (rename(temp_.c_str(), target_.c_str()) != 0) {
        why = "cannot replace " + target_ + ": " + std::strerror(errno);
        if (had_old_)
            unlink(old_.c_str());
        return false;
    }
    // From here the destructor undoes the replacement unless keep is called.
    installed_ = true;
    return true;
}

void cube_update::keep()
{
    kept_ = true;
    // The kept cube is final, so the saved old one is no longer needed.
    if (installed_ && had_old_)
        unlink(old_.c_str());
}

std::string cube_update::saturation() const
{
    if (!total_.saturated)
        return "";
    return "sym4d: " + std::to_string(total_.saturated) + " counts were lost to full cells of " + target_;
}

bool add_share_cubes(const std::string &dir, const std::vector<std::string> &share_dirs, bool with_own,
                     std::vector<stored_spectrum> &sum, cube_update &cube, std::string &why)
{
    program_cube c;
    if (!program_cube_of(dir, c))
        return true;
    std::vector<std::string> parts;
    // with_own adds the cube already in the sort directory to those of the shares.
    if (with_own && exists(sort_cube(dir, c)))
        parts.push_back(sort_cube(dir, c));
    for (const std::string &d : share_dirs) {
        parts.push_back(d + "/" + share_cube_name(c));
        // Every share must have written its cube; one missing fails the whole sum rather than
        // giving a partial one.
        if (!exists(parts.back())) {
            why = "the hypercube " + parts.back() + " of a share is missing";
            return false;
        }
    }
    if (!cube.prepare(sort_cube(dir, c), parts, why))
        return false;
    cube.set_spectra(c, sum);
    return true;
}

bool add_merged_cubes(const std::string &out, const std::vector<std::string> &dirs,
                      std::vector<stored_spectrum> &sum, cube_update &cube, std::string &why)
{
    // a merged directory has no program of its own: the cube is the one a sort's names
    program_cube c;
    // A merged directory has no cdata.sort of its own, so the first source directory that names a
    // cube defines it for all.
    auto named = std::find_if(dirs.begin(), dirs.end(), [&c](const std::string &d) { return program_cube_of(d, c); });
    if (named == dirs.end())
        return true;
    std::vector<std::string> parts;
    for (const std::string &d : dirs) {
        // When out is one of the merged directories, its cube sits at the program's own path; the
        // others are found by the file's bare name.
        std::string path = same_directory(d, out) ? sort_cube(out, c) : d + "/" + share_cube_name(c);
        // Directories without a cube are skipped; with none at all there is nothing to write and
        // the call succeeds.
        if (exists(path))
            parts.push_back(path);
    }
    if (parts.empty())
        return true;
    if (!cube.prepare(sort_cube(out, c), parts, why))
        return false;
    cube.set_spectra(c, sum);
    cube.named_by = *named;
    return true;
}

} // namespace tarvik
