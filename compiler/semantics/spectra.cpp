// The spectra table: the histograms of *SPECTRA with their shapes, precisions and space.
#include "semantics/spectra.h"

#include <cstdio>

#include "diagnostics.h"
#include "semantics/formats.h"
#include "semantics/table_helpers.h"

namespace {

std::vector<spectable> spectra;
// Counts members, so a family of five indexed spectra adds five.
int nspectra = 0;
// Counts the declarations with disc update, checked once by check_disc_spectra.
int ndisc_based = 0;

// Relies on the enum order: SPEC_1D gives 1, SPEC_2D and SPEC_SYM2D give 2, SPEC_3D and SPEC_SYM3D
// give 3.
int dimensions_of(int type)
{
    return type == SPEC_1D ? 1 : type <= SPEC_SYM2D ? 2 : 3;
}

// The channel checks; false after any report.
bool channels_ok(const std::string &name, int xhi, int yhi, int zhi)
{
    bool ok = true;
    if (xhi < 1 || xhi > MAX_CHANNELS) {
        report(Diag::S4, name.c_str(), statement_line());
        ok = false;
    }
    if (yhi == 0) {
        if (zhi != 0) {
            report(Diag::S7, name.c_str(), statement_line());
            ok = false;
        }
    } else {
        if (yhi < 0 || yhi > MAX_CHANNELS) {
            report(Diag::S5, name.c_str(), statement_line());
            ok = false;
        }
        if (zhi < 0 || zhi > MAX_CHANNELS) {
            report(Diag::S6, name.c_str(), statement_line());
            ok = false;
        }
    }
    return ok;
}

} // namespace

// A symmetric 3D spectrum keeps one cell per sorted channel triple x <= y <= z: the update
// code addresses cells up to n(n+1)(n+2)/6 - 1, so that many cells are needed.
long long spectrum_member_space(int type, int x, int y, int z, int precision)
{
    // channel counts outside their range have been reported; they count as none here
    auto channels = [](int n) -> long long { return n < 0 || n > MAX_CHANNELS ? 0 : n; };
    // Done in long long so products of large channel counts don't overflow int.
    long long lx = channels(x), ly = channels(y), lz = channels(z), p = precision;
    switch (type) {
    case SPEC_1D: return lx * p;
    case SPEC_2D: return lx * ly * p;
    // For example x = y = 4096 with 2-byte channels gives 4097 * 4096 * 2 / 2 = 16781312 bytes.
    case SPEC_SYM2D: return ((lx + 1) * ly * p) / 2;
    case SPEC_3D: return lx * ly * lz * p;
    // For example x = 10 with 4-byte channels gives 10 * 11 * 12 / 6 = 220 cells, 880 bytes.
    case SPEC_SYM3D: return (lx * (lx + 1) * (lx + 2) / 6) * p;
    default: return 0;
    }
}

bool define_spectrum(const std::string &name, const std::vector<int> &indexnumbers, int spectype,
                     int xhi, int yhi, int zhi, int bitprec, int disc_update)
{
    // a spectrum whose name another kind holds is only warned about, and not entered
    if (!name_is_new(name, search_spectrum_names(name), Diag::S1, statement_line(), WARNING))
        return false;
    bool ok = true;
    // A plain spectrum counts as one member.
    int members = indexnumbers.empty() ? 1 : static_cast<int>(indexnumbers.size());
    if (!indexnumbers.empty() &&
        !check_limit(static_cast<long long>(name.size()), MAX_FAMILY_NAME, Diag::S3, name, statement_line()))
        ok = false;
    ok = channels_ok(name, xhi, yhi, zhi) && ok;
    // A precision other than 8, 16 or 32 bits is reported and replaced by 16 so the entry still
    // gets a size; 24 gives S8 and 2 bytes per channel.
    if (bitprec != 8 && bitprec != 16 && bitprec != 32) {
        report(Diag::S8, name.c_str(), statement_line());
        bitprec = 16;
    }
    int precision = bitprec / 8;
    if (disc_update)
        ndisc_based++;
    if (!check_room(spectra.size(), MAX_SPECTRUM_ENTRIES, Diag::S9, name, statement_line()))
        return false;
    // Bases start at 0; space covers every member; nindexed is 0 for a plain spectrum and the
    // member count for a family; autogain starts off.
    spectable entry{name, dimensions_of(spectype), precision, spectype, {0, 0, 0}, {xhi, yhi, zhi},
                    spectrum_member_space(spectype, xhi, yhi, zhi, precision) * members,
                    indexnumbers, indexnumbers.empty() ? 0 : members, 0, disc_update ? 1 : 0};
    spectra.push_back(entry);
    define_sort_name(name);
    nspectra += members;
    // the count reaching the limit is refused as well
    if (!check_limit(nspectra + 1, MAX_SPECTRA, Diag::S9, name, statement_line()))
        ok = false;
    return ok;
}

void check_disc_spectra()
{
    check_limit(ndisc_based, MAX_DISC_SPECTRA, Diag::S11, "", PREVIOUS_LINE);
}

bool check_spec_update(const spectable *spectrum, const std::string &name, int dim, int ixflag)
{
    if (spectrum == nullptr) {
        report(Diag::C4, name.c_str(), statement_line());
        return false;
    }
    bool ok = true;
    // The update must give exactly as many coordinates as the spectrum has dimensions: C5 for
    // fewer, C6 for more.
    if (dim < spectrum->dimensions) {
        report(Diag::C5, name.c_str(), statement_line());
        ok = false;
    } else if (dim > spectrum->dimensions) {
        report(Diag::C6, name.c_str(), statement_line());
        ok = false;
    }
    if (spectrum->autogain_flag) {
        report(Diag::C73, name.c_str(), statement_line());
        ok = false;
    }
    // An indexed update of a plain spectrum gives C7, and an unindexed update of a family gives
    // C78.
    if (ixflag && spectrum->nindexed == 0) {
        report(Diag::C7, name.c_str(), statement_line());
        ok = false;
    } else if (!ixflag && spectrum->nindexed != 0) {
        report(Diag::C78, name.c_str(), statement_line());
        ok = false;
    }
    return ok;
}

bool check_spec_offset(const spectable *spectrum, const std::string &name, int offset_chan)
{
    if (spectrum == nullptr) {
        report(Diag::C4, name.c_str(), CURRENT_LINE);
        return false;
    }
    // An offset equal to the x range is accepted; only a larger one gives C8.
    if (offset_chan > spectrum->ranges[0]) {
        report(Diag::C8, name.c_str(), CURRENT_LINE);
        return false;
    }
    return true;
}

bool search_spectrum_names(const std::string &name, int *index)
{
    return search_by_name(spectra, name, index);
}

const std::vector<spectable> &inquire_spectra() { return spectra; }

const spectable *inquire_spectrum(const std::string &name)
{
    int index;
    // The pointer points into the table and can be invalidated by a later define_spectrum that
    // grows it.
    return search_spectrum_names(name, &index) ? &spectra[static_cast<std::size_t>(index)] : nullptr;
}

void set_autogain_spectrum(const std::string &name)
{
    int index;
    // An unknown name is ignored.
    if (search_spectrum_names(name, &index))
        spectra[static_cast<std::size_t>(index)].autogain_flag = 1;
}

void prspecinfo()
{
    std::fprintf(yyerfp, "specnameptrs:\n");
    for (const auto &spectrum : spectra)
        std::fprintf(yyerfp, "   %s\n", spectrum.name.c_str());
    std::fprintf(yyerfp, "spec table:\n");
    for (const auto &spectrum : spectra)
        std::fprintf(yyerfp, "%s [%d,%d] space %lld [%d]\n", spectrum.name.c_str(), spectrum.type,
                     spectrum.precision, spectrum.space, spectrum.nindexed);
}
