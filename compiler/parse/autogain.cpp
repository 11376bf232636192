// *AUTOGAIN declarations: the calibration parameters, INIT with its peaks, COPYGAIN and
// CREATELIST.
#include "parse/parse_context.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "actions/gain.h"
#include "actions/lists.h"
#include "diagnostics.h"
#include "semantics/autogain.h"
#include "semantics/formats.h"
#include "semantics/sortwords.h"

namespace {

// The INIT statement being read: its gain array, spectrum and centroids.
struct InitState {
    // Kept from the INIT header so that autogain_peak and autogain_init_end, which are called
    // after autogain_init_start, work on the same gain array and spectrum.
    std::string gainarray, spectrum;
    float centroids[4];
} init;

} // namespace

void autogain_sample(int size)
{
    AutogainParams &params = autogain_params();
    // A size outside 1 to 100000 is reported with A2 and not stored. A later valid size while
    // sample_size is already nonzero is reported with A14, so the first accepted size stays.
    if (size < 1 || size > 100000)
        report(Diag::A2, std::to_string(size).c_str(), PREVIOUS_LINE);
    else if (params.sample_size != 0)
        report(Diag::A14, std::to_string(size).c_str(), PREVIOUS_LINE);
    else
        params.sample_size = size;
}

void autogain_peakarea(int number)
{
    float value = float_of(number);
    // An area below 1.0 is reported with A10 and shown through %f (0.5 appears as 0.500000).
    // peakarea then keeps its earlier value.
    if (value < 1.0f) {
        char text[64];
        std::snprintf(text, sizeof text, "%f", value);
        report(Diag::A10, text, PREVIOUS_LINE);
        return;
    }
    autogain_params().peakarea = value;
}

void autogain_deviation(int number)
{
    // Taken as read, with no range check.
    autogain_params().deviation = float_of(number);
}

void autogain_voverc(int number)
{
    float value = float_of(number);
    // A value within 0.000001 of zero is stored as exactly 0. A value from 0.000001 up to just
    // below 1 is stored as it is. Anything else, such as -0.5 or 1.2, is reported with A4 and
    // leaves voverc unchanged.
    if (std::fabs(value) < 0.000001f) {
        autogain_params().voverc = 0.0f;
    } else if (value >= 0.000001f && value < 1.0f) {
        autogain_params().voverc = value;
    } else {
        char text[64];
        std::snprintf(text, sizeof text, "%f", value);
        report(Diag::A4, text, PREVIOUS_LINE);
    }
}

void autogain_init_start(int gainarray, int spectrum, int c1, int c2, int c3, int c4)
{
    init.gainarray = name_of(gainarray);
    init.spectrum = name_of(spectrum);
    // The four indices are put into an array so that one loop can convert them.
    const int c[4] = {c1, c2, c3, c4};
    for (int k = 0; k < 4; k++)
        init.centroids[k] = float_of(c[k]);
    // The check runs before the generating() test, so any error it reports also stops the init
    // code from being written.
    check_autogain(init.gainarray, init.spectrum, init.centroids);
    const spectable *family = inquire_spectrum(init.spectrum);
    // A spectrum that inquire_spectrum does not find writes no init code. Only the family's first
    // range is passed on.
    if (generating() && family != nullptr)
        do_autogain_init(init.spectrum.c_str(), init.gainarray.c_str(), family->ranges[0], init.centroids,
                         autogain_params().peakarea, autogain_params().deviation);
}

void autogain_peak(int group, int p1, int p2, int p3, int p4)
{
    const float peaks[4] = {float_of(p1), float_of(p2), float_of(p3), float_of(p4)};
    // Peaks are stored against the gain array and centroids of the INIT being read, so this must
    // come between autogain_init_start and autogain_init_end.
    define_peak_element(init.gainarray, group, peaks, init.centroids);
}

// Every group of the family gets its autogain call; the peak file is written when the INIT named
// a gain array and a family.
void autogain_init_end()
{
    std::vector<int> groups;
    // A nonzero result returns before any autogain call or peak file. Otherwise the call fills
    // groups, and each group gets do_autogain.
    if (define_missing_peak_elements(init.gainarray, init.spectrum, init.centroids, &groups) != 0)
        return;
    if (generating())
        for (int g : groups)
            do_autogain(g);
    // The peak array is written even after an error has stopped code generation.
    write_peakarray(init.gainarray);
}

void autogain_copygain(int src, int s1, int s2, int dst, int d1, int d2, int angles, int deltas)
{
    // The check comes first, so an error it reports turns generating() off for this copy.
    check_copygain(name_of(src), s1, s2, name_of(dst), d1, d2, name_of(angles), name_of(deltas));
    if (generating())
        do_copygain(name_of(src).c_str(), s1, s2, name_of(dst).c_str(), d1, name_of(angles).c_str(),
                    name_of(deltas).c_str(), autogain_params().voverc);
}

void autogain_createlist(int list, int group)
{
    std::vector<int> groupnumbers;
    // A result of -1 skips the group lookup. Any other result lets inquire_groupnumbers fill
    // groupnumbers. The list is written whenever generating() holds, with whatever groupnumbers
    // then contains.
    if (check_createlist(name_of(list), {name_of(group)}, &groupnumbers) != -1)
        inquire_groupnumbers(name_of(group), &groupnumbers);
    if (generating())
        do_createlist_group(name_of(list).c_str(), name_of(group).c_str(), groupnumbers);
}
