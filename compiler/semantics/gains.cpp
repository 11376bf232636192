// The gains of *DATA: gain words (one calibration) and gain arrays (one calibration per group
// number), the checks of commands that calibrate with them, and their NAME.gainarray files.
#include <cstdio>

#include "diagnostics.h"
#include "semantics/data_tables.h"
#include "semantics/formats.h"
#include "semantics/table_helpers.h"

namespace {

// All gains in declaration order, gain arrays and gain words together; an entry's maxgroup is -1
// for a gain word and 0 or above for a gain array, which is what the check and listing functions
// below tell them apart by.
std::vector<gaintable> gains;
// The gain that the grammar's calibrations go to; -1 when its name step failed, so that a
// refused declaration never changes a gain declared before it.
int open_gain = -1;

// Every entry gets GAIN_GROUPS slots whatever its maxgroup, each with defaults 0, 1, 0, so a group
// number the grammar never calibrates still has values when write_gainarray prints all of them.
gaintable new_gain(const std::string &name, int maxgroup)
{
    gaintable gain;
    gain.name = name;
    gain.maxgroup = maxgroup;
    gain.npeakpairs = 0;
    gain.peak_defined.assign(GAIN_GROUPS, 0);
    gain.p1.assign(GAIN_GROUPS, 0.0);
    gain.p2.assign(GAIN_GROUPS, 1.0);
    gain.p3.assign(GAIN_GROUPS, 0.0);
    return gain;
}

} // namespace

const std::vector<gaintable> &gain_table() { return gains; }

// open_gain is cleared with the table so that a calibration arriving after a reset cannot index an
// entry that no longer exists.
void reset_gains()
{
    gains.clear();
    open_gain = -1;
}

bool search_gain_names(const std::string &name, int *index)
{
    return search_by_name(gains, name, index);
}

namespace {

// A gain array is declared as its name is read; a gain word after the end of its line, which
// is the line its diagnostics show.
bool enter_gain(const std::string &name, int maxgroup, int line)
{
    // Cleared first, so every refused declaration leaves no open gain and the calibrations that
    // follow it are dropped by def_gain_array_element and set_gain_maxgroup.
    open_gain = -1;
    // The name may not clash with any *DATA name, not only with other gains.
    if (search_data_names(name)) {
        report(Diag::D4, name.c_str(), line);
        return false;
    }
    // Refuses when one more entry would pass MAX_GAINS: holding 512 entries, 513 > 512 reports D6.
    if (!check_room(gains.size(), MAX_GAINS, Diag::D6, name, line))
        return false;
    gains.push_back(new_gain(name, maxgroup));
    // The entry is already in the table here, so a failed name registration leaves it findable
    // while open_gain stays -1.
    if (!define_sort_name(name))
        return false;
    open_gain = static_cast<int>(gains.size()) - 1;
    return true;
}

} // namespace

bool declare_gain_name(const std::string &name, int maxgroup)
{
    return enter_gain(name, maxgroup, CURRENT_LINE);
}

// Fills one group number's three values in the open gain; an out-of-range group, or no open gain,
// drops the values and returns false.
bool def_gain_array_element(int group, float a, float b, float c)
{
    // No gain at all means the grammar called this before any declaration, which is reported as an
    // internal error rather than a source diagnostic.
    if (gains.empty()) {
        std::fprintf(yyerfp, "\a***Sort bug: def_gain_array_element [%d]\n\n", group);
        return false;
    }
    if (open_gain < 0 || group < 0 || group >= GAIN_GROUPS)
        return false;
    gaintable &gain = gains[static_cast<std::size_t>(open_gain)];
    auto g = static_cast<std::size_t>(group);
    gain.p1[g] = a;
    gain.p2[g] = b;
    gain.p3[g] = c;
    return true;
}

// Only raises the open gain's maxgroup, and only when the name matches it, clamping to GAIN_GROUPS
// - 1: a request of 1500 stores 1023.
void set_gain_maxgroup(const std::string &name, int maxgroup)
{
    if (open_gain < 0)
        return;
    gaintable &gain = gains[static_cast<std::size_t>(open_gain)];
    if (gain.name == name && maxgroup > gain.maxgroup)
        gain.maxgroup = maxgroup < GAIN_GROUPS ? maxgroup : GAIN_GROUPS - 1;
}

bool declare_gainword_parms(const std::string &name, float a, float b, float c)
{
    // A gain word is entered with maxgroup -1, which is what makes it a word and not an array.
    if (!enter_gain(name, -1, PREVIOUS_LINE))
        return false;
    // enter_gain succeeded, so the last entry is the one it just pushed.
    gaintable &gain = gains.back();
    gain.p1[0] = a;
    gain.p2[0] = b;
    gain.p3[0] = c;
    // Closed again at once, so no array calibration that follows can land in this word.
    open_gain = -1;
    return true;
}

// C55 for an unknown name, C56 for a name that is a gain array.
bool check_gainword(const std::string &name, int error_line)
{
    const gaintable *gain = inquire_gain(name);
    if (gain == nullptr || gain->maxgroup >= 0) {
        report(gain == nullptr ? Diag::C55 : Diag::C56, name.c_str(), error_line);
        return false;
    }
    return true;
}

bool check_gainword(const std::string &name)
{
    return check_gainword(name, PREVIOUS_LINE);
}

// C57 for an unknown name, C58 for a name that is a gain word.
bool check_gainarray(const std::string &name, int error_line)
{
    const gaintable *gain = inquire_gain(name);
    if (gain == nullptr || gain->maxgroup < 0) {
        report(gain == nullptr ? Diag::C57 : Diag::C58, name.c_str(), error_line);
        return false;
    }
    return true;
}

bool check_gainarray(const std::string &name)
{
    return check_gainarray(name, PREVIOUS_LINE);
}

std::vector<std::string> inquire_gainnames()
{
    std::vector<std::string> names;
    for (const auto &gain : gains)
        names.push_back(gain.name);
    return names;
}

std::vector<std::string> inquire_gain_array_names()
{
    std::vector<std::string> names;
    for (const auto &gain : gains)
        if (gain.maxgroup >= 0)
            names.push_back(gain.name);
    return names;
}

const gaintable *inquire_gain(const std::string &name)
{
    return gain_entry(name);
}

// The pointer addresses the vector's storage, so it holds only until the table next grows or is
// reset.
gaintable *gain_entry(const std::string &name)
{
    int index;
    return search_gain_names(name, &index) ? &gains[static_cast<std::size_t>(index)] : nullptr;
}

// Failures set the condition code without counting as a diagnostic.
bool write_gainarray(const std::string &name)
{
    const gaintable *gain = inquire_gain(name);
    if (gain == nullptr || gain->maxgroup < 0) {
        std::fprintf(yyerfp, "\a***Sort bug: gain array name not found: %s\n\n", name.c_str());
        setcc(ERROR);
        return false;
    }
    // The file is opened for writing in the working directory, replacing any earlier file of that
    // name.
    std::string filename = name + ".gainarray";
    FILE *file = std::fopen(filename.c_str(), "w");
    if (file == nullptr) {
        std::fprintf(yyerfp, "\a***Cannot open '%s'\n\n", filename.c_str());
        setcc(ERROR);
        return false;
    }
    // A header of name and slot count, then one line for each of the GAIN_GROUPS group numbers,
    // set or not, each value padded to 20 characters with 12 decimals.
    std::fprintf(file, "%s %d\n", name.c_str(), GAIN_GROUPS);
    for (std::size_t g = 0; g < static_cast<std::size_t>(GAIN_GROUPS); g++)
        std::fprintf(file, "%d %20.12f %20.12f %20.12f\n", static_cast<int>(g), gain->p1[g], gain->p2[g],
                     gain->p3[g]);
    std::fclose(file);
    return true;
}

void write_gain_array_files()
{
    // Each array is written on its own; a failure sets the condition code and the remaining arrays
    // are still written.
    for (const auto &name : inquire_gain_array_names())
        write_gainarray(name);
}
