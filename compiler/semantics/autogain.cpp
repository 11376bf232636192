// Autogain declarations.
#include "semantics/autogain.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "diagnostics.h"
#include "semantics/data.h"
#include "semantics/formats.h"
#include "semantics/spectra.h"

namespace {

constexpr int DEFAULT_SAMPLE_SIZE = 50000;

AutogainParams params = {0, 50.0f, 0.8f, 0.0f};
bool autogain_section = false;
std::vector<std::string> peaknames;

// The autogain flags of "runinfo", the reference peaks of the last INIT (centroid1, width1,
// centroid2, width2), and that INIT's peak table: the peaks observed per group number.
bool requested = false, initialised = false;
float reference[4] = {0.0f, 0.0f, 0.0f, 0.0f};
struct peaktable {
    float c1, w1, c2, w2;
};
std::vector<peaktable> peakarray(GAIN_GROUPS);

// A calibration below this slope maps no two peaks apart.
constexpr double MIN_SLOPE = 0.0001;

// The gain array of an autogain declaration: A6 when there is none, A7 for a gain word.
gaintable *peak_gain(const std::string &name, int line)
{
    gaintable *gain = gain_entry(name);
    if (gain == nullptr)
        report(Diag::A6, name.c_str(), line);
    else if (gain->maxgroup < 0)
        report(Diag::A7, name.c_str(), line);
    return gain != nullptr && gain->maxgroup >= 0 ? gain : nullptr;
}

// A gain array a PEAKS line may go to: silently none for an unknown gain or a gain word.
gaintable *peak_target(const std::string &name)
{
    gaintable *gain = gain_entry(name);
    return gain != nullptr && gain->maxgroup >= 0 ? gain : nullptr;
}

// The two peaks of group g as observed (p) and as they should lie (c): the line through them.
void derive_coefficients(gaintable &gain, int g, const float p[4], const float c[4])
{
    long double slope = (static_cast<long double>(c[2]) - c[0]) / (static_cast<long double>(p[2]) - p[0]);
    auto i = static_cast<std::size_t>(g);
    gain.p2[i] = static_cast<double>(slope);
    gain.p1[i] = static_cast<double>(c[0] - p[0] * slope);
    gain.p3[i] = 0.0;
}

bool store_peaks(const std::string &name, int g, const float p[4], const float c[4], bool derive)
{
    gaintable *gain = peak_target(name);
    if (gain == nullptr)
        return false;
    std::string number = std::to_string(g);
    // the peak table and the calibrations have a place for each group number only
    if (g < 0 || g >= GAIN_GROUPS) {
        report(Diag::D41, number.c_str(), PREVIOUS_LINE);
        return false;
    }
    auto i = static_cast<std::size_t>(g);
    if (gain->peak_defined[i]) {
        report(Diag::A12, name.c_str(), PREVIOUS_LINE);
        return false;
    }
    if (group_of_number(g) < 0)
        report(Diag::A15, number.c_str(), PREVIOUS_LINE);
    gain->npeakpairs++;
    gain->peak_defined[i] = 1;
    peakarray[i] = {p[0], p[1], p[2], p[3]};
    if (derive && p[2] - p[0] > MIN_SLOPE)
        derive_coefficients(*gain, g, p, c);
    return true;
}

// A position as the peak table holds it; one past the floats is held as the largest.
float as_float(double value)
{
    return static_cast<float>(std::clamp(value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

// A reference peak the spectrum has no channel for.
bool outside(float centroid, const spectable &spectrum)
{
    return centroid < 0.0f || centroid >= static_cast<float>(spectrum.ranges[0]);
}

bool check_autogain_spectrum(const std::string &name)
{
    const spectable *spectrum = inquire_spectrum(name);
    if (spectrum == nullptr) {
        report(Diag::A3, name.c_str(), PREVIOUS_LINE);
        return false;
    }
    bool ok = true;
    auto refuse = [&](Diag code) {
        report(code, name.c_str(), PREVIOUS_LINE);
        ok = false;
    };
    if (spectrum->dimensions != 1)
        refuse(Diag::A1);
    if (spectrum->precision != 4)
        refuse(Diag::A13);
    // the gains are found per group number: one member of a family per group
    if (spectrum->nindexed == 0)
        refuse(Diag::A5);
    if (spectrum->disc_based)
        refuse(Diag::D42);
    set_autogain_spectrum(name);
    if (outside(reference[0], *spectrum) || outside(reference[2], *spectrum))
        refuse(Diag::A8);
    return ok;
}

} // namespace

void reset_autogain_tables()
{
    reset_autogain_params();
    autogain_section = false;
    peaknames.clear();
    requested = initialised = false;
    std::fill(peakarray.begin(), peakarray.end(), peaktable{0.0f, 0.0f, 0.0f, 0.0f});
}

AutogainParams &autogain_params()
{
    return params;
}

void reset_autogain_params()
{
    params = {0, 50.0f, 0.8f, 0.0f};
}

int end_autogain_declarations()
{
    autogain_section = true;
    if (params.sample_size == 0)
        params.sample_size = DEFAULT_SAMPLE_SIZE;
    return params.sample_size;
}

void leave_autogain_section()
{
    autogain_section = false;
}

bool in_autogain_section()
{
    return autogain_section;
}

bool check_autogainspec_update(const spectable *spectrum, const std::string &name, int dim, int ixflag)
{
    if (spectrum == nullptr) {
        report(Diag::A3, name.c_str(), statement_line());
        return false;
    }
    bool ok = true;
    if (dim != 1 || spectrum->dimensions != 1) {
        report(Diag::A9, name.c_str(), statement_line());
        ok = false;
    }
    if (ixflag && spectrum->nindexed == 0) {
        report(Diag::A5, name.c_str(), statement_line());
        ok = false;
    } else if (!ixflag && spectrum->nindexed != 0) {
        report(Diag::A24, name.c_str(), statement_line());
        ok = false;
    }
    return ok;
}

const std::vector<std::string> &inquire_peaknames()
{
    return peaknames;
}

bool autogain_requested()
{
    return requested;
}

bool autogain_initialised()
{
    return initialised;
}

bool check_autogain(const std::string &gainarray, const std::string &spectrum, const float centroids[4])
{
    std::copy(centroids, centroids + 4, reference);
    requested = initialised = true;
    std::fill(peakarray.begin(), peakarray.end(), peaktable{0.0f, 0.0f, 0.0f, 0.0f});
    bool ok = peak_gain(gainarray, PREVIOUS_LINE) != nullptr && define_peak_array(gainarray);
    return check_autogain_spectrum(spectrum) && ok;
}

// A gain array takes one INIT: its peak table and its autogain data are declared once.
bool define_peak_array(const std::string &gainarray)
{
    gaintable *gain = peak_gain(gainarray, PREVIOUS_LINE);
    if (gain == nullptr)
        return false;
    bool listed = std::find(peaknames.begin(), peaknames.end(), gainarray) != peaknames.end();
    if (gain->npeakpairs != 0 || listed) {
        report(Diag::A11, gainarray.c_str(), PREVIOUS_LINE);
        return false;
    }
    peaknames.push_back(gainarray);
    std::fill(gain->peak_defined.begin(), gain->peak_defined.end(), 0);
    return true;
}

bool define_peak_element(const std::string &gainarray, int group, const float peaks[4], const float centroids[4])
{
    return store_peaks(gainarray, group, peaks, centroids, true);
}

bool define_missing_peak_element(const std::string &gainarray, int group, const float peaks[4])
{
    return store_peaks(gainarray, group, peaks, reference, false);
}

int define_missing_peak_elements(const std::string &gainarray, const std::string &spectrum,
                                 const float centroids[4], std::vector<int> *groups)
{
    const spectable *family = inquire_spectrum(spectrum);
    gaintable *gain = peak_target(gainarray);
    if (family == nullptr || gain == nullptr || family->nindexed == 0)
        return -1;
    gain->maxgroup = std::max(gain->maxgroup, std::min(family->indexnumbers.back(), GAIN_GROUPS - 1));
    for (int g : family->indexnumbers) {
        if (group_of_number(g) < 0)
            continue;
        auto i = static_cast<std::size_t>(g);
        if (!gain->peak_defined[i]) {
            double a = gain->p1[i], b = gain->p2[i];
            float q0 = b < MIN_SLOPE ? 0.0f : as_float((centroids[0] - a) / b);
            float q2 = b < MIN_SLOPE ? 0.0f : as_float((centroids[2] - a) / b);
            const float expected[4] = {q0, centroids[1], q2, centroids[3]};
            define_missing_peak_element(gainarray, g, expected);
        }
        groups->push_back(g);
    }
    return 0;
}

// Failures set the condition code without counting as a diagnostic.
bool write_peakarray(const std::string &gainarray)
{
    const gaintable *gain = peak_target(gainarray);
    if (gain == nullptr) {
        std::fprintf(yyerfp, "\a***Sort bug: gain array name not found: %s\n\n", gainarray.c_str());
        setcc(ERROR);
        return false;
    }
    std::string filename = gainarray + ".peakarray";
    FILE *file = std::fopen(filename.c_str(), "w");
    if (file == nullptr) {
        std::fprintf(yyerfp, "\a***Cannot open '%s'\n\n", filename.c_str());
        setcc(ERROR);
        return false;
    }
    std::fprintf(file, "%d\n", gain->maxgroup + 1);
    for (int g = 0; g <= gain->maxgroup && g < GAIN_GROUPS; g++) {
        const peaktable &p = peakarray[static_cast<std::size_t>(g)];
        std::fprintf(file, "%d %20.12f %20.12f %20.12f %20.12f\n", g, p.c1, p.w1, p.c2, p.w2);
    }
    bool written = std::fclose(file) == 0;
    if (!written) {
        std::fprintf(yyerfp, "\a***Cannot open '%s'\n\n", filename.c_str());
        setcc(ERROR);
    }
    return written;
}

namespace {

// One end of a COPYGAIN: A6, A7, then A16 for a range past the group numbers.
bool copygain_range(const std::string &name, int start, int end)
{
    if (peak_gain(name, PREVIOUS_LINE) == nullptr)
        return false;
    if (start < 0 || end > GAIN_GROUPS) {
        report(Diag::A16, name.c_str(), PREVIOUS_LINE);
        return false;
    }
    return true;
}

// An angle or delta array: a 1-D value array, of reals, with an element for every source group.
void copygain_array(const std::string &name, int start, int end)
{
    const arraytable *array = inquire_array(name);
    if (array == nullptr || array->type == ARRAY_GATE) {
        report(Diag::A19, name.c_str(), PREVIOUS_LINE);
        return;
    }
    if (array->dim != 1) {
        report(Diag::A20, name.c_str(), PREVIOUS_LINE);
        return;
    }
    if (array->bases[0] + array->ranges[0] - 1 < end)
        report(Diag::A21, name.c_str(), PREVIOUS_LINE);
    if (start < array->bases[0])
        report(Diag::A22, name.c_str(), PREVIOUS_LINE);
    if (array->type != ARRAY_FLOAT)
        report(Diag::A23, name.c_str(), PREVIOUS_LINE);
}

} // namespace

void check_copygain(const std::string &src, int s1, int e1, const std::string &dst, int s2, int e2,
                    const std::string &angles, const std::string &deltas)
{
    if (copygain_range(src, s1, e1) && e1 < s1)
        report(Diag::A17, src.c_str(), PREVIOUS_LINE);
    if (copygain_range(dst, s2, e2) && static_cast<long long>(e2) - s2 != static_cast<long long>(e1) - s1)
        report(Diag::A18, dst.c_str(), PREVIOUS_LINE);
    copygain_array(angles, s1, e1);
    copygain_array(deltas, s1, e1);
}
