// The EXEC sym4d hypercube of a sort cut into shares: each share (a -j worker, a shard) counts
// into a cube in its own directory, starting empty, and the cubes are added into the sort
// directory's as one sort of all the input would have counted, with the projection and
// allocation spectra set from the sum.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sym4d_sum.h"

namespace tarvik {

struct stored_spectrum;

struct program_cube {
    std::string file;         // as the program names it: relative to the sort directory, or absolute
    std::string projection;   // the spectra the sort sets from the cube, lower case; "" when none
    std::string allocation;
    int channels = 0;         // the INIT's channel count; 0 when it is not a plain number
};

// The hypercube the program built in dir counts into; false when it has none.
bool program_cube_of(const std::string &dir, program_cube &c);

// Where a sort directory keeps its cube, and where a share (sorted with --local-cube) keeps its
// own: in its directory under the file's last name.
std::string sort_cube(const std::string &dir, const program_cube &c);
std::string share_cube_name(const program_cube &c);

// Bytes of the program's cube: like its spectra, what every extra sorter holds and has added up.
long long cube_bytes(const std::string &dir);

// Why a sort of dir that adds to its cube would be refused for the cube file already there ("" when
// it would not), as one sorter refuses it before sorting.
std::string cube_refusal(const std::string &dir);

// The cube's part of an all-or-nothing combination. `prepare` adds the cubes into a new file
// beside the target; `install` renames it over the target, keeping the old file; `keep` lets the
// old one go. Destroyed before `keep`, it puts the target back as it was.
class cube_update {
public:
    cube_update() = default;
    cube_update(const cube_update &) = delete;
    cube_update &operator=(const cube_update &) = delete;
    ~cube_update();

    bool prepare(const std::string &target, const std::vector<std::string> &parts, std::string &why);
    // The projection and allocation spectra of c in sum, channel by channel up to the cube's.
    void set_spectra(const program_cube &c, std::vector<stored_spectrum> &sum) const;
    bool install(std::string &why);   // true with nothing to do when nothing was prepared
    void keep();
    // The counts lost to cells that the sum filled, as a sort reports them; "" when none.
    std::string saturation() const;

    std::string named_by;   // the sort directory whose program names the cube

private:
    std::string target_, temp_, old_;
    bool had_old_ = false, installed_ = false, kept_ = false;
    sym4d_total total_;
};

// The shares' cubes in share_dirs, and dir's own unless the sort clears it, added for dir, and the
// spectra in sum set from them; true with nothing done when the program has no cube.
bool add_share_cubes(const std::string &dir, const std::vector<std::string> &share_dirs, bool with_own,
                     std::vector<stored_spectrum> &sum, cube_update &cube, std::string &why);

// `tarvik merge OUT DIR...`: the cubes of the directories added into OUT's (OUT's own where it is
// one of them, a shard's where it keeps it); a directory without a cube adds none. The cube is
// the one the program of the first directory that has one names (an OUT without a program gets
// that program's cdata.sort, so that it can be merged again).
bool add_merged_cubes(const std::string &out, const std::vector<std::string> &dirs,
                      std::vector<stored_spectrum> &sum, cube_update &cube, std::string &why);

} // namespace tarvik
