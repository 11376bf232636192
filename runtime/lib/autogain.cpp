// Automatic gain matching: the runtime side of the generated perform_autogain().
#include "autogain.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "counter_random.h"
#include "gain_files.h"
#include "mapinfo.h"
#include "peak_search.h"
#include "services.h"
#include "spectra.h"
#include "tarvik-unix.h"

// The generated program's structures, as its declarations lay them out.
struct autogain_data {
    // The generated program's peak record of four floats, passed by pointer and reinterpreted
    // below as a peak_record.
    float c1, w1, c2, w2;
};
struct gainstruct {
    float a, b, c;
};

extern "C" {
// Defined by every generated program; weak, so that the library links without one.
extern int autogain_period __attribute__((weak));
// Weak declarations: autogain_rewind_due calls perform_autogain only when both this and
// autogain_period were defined.
int perform_autogain(void) __attribute__((weak));
}

namespace tarvik {
namespace {

using reference_peaks = autogain_data;
// Only the sizes are checked; the reinterpret_casts below also depend on the fields lying in the
// same order.
static_assert(sizeof(autogain_data) == sizeof(peak_record) && sizeof(gainstruct) == sizeof(gain_coefficients));

struct autogain_spectrum {
    std::string name;
    // learn_spectrum leaves base null when the spectrum fails its check, and match_group then
    // reports that group as failed.
    int32_t *base = nullptr;   // null: not a 32-bit 1-D memory spectrum of that size
    int channels = 0;
    // match_group subtracts these counts so that only the sample's events are searched, and
    // autogain_rewind_due copies them back before the input is read again.
    std::vector<int32_t> before;   // its counts before the sort
};

struct group_report {
    int group;
    std::string spectrum;
    gain_match match;
    // The gain as match_group found it, which the report prints in place of a derived gain for a
    // failed group.
    gain_coefficients kept;   // the gain a failed group keeps
};

struct gain_array_state {
    std::string name;
    // Set in match_group as the group's pointer minus its group number, so that writegainarray
    // receives the whole array.
    gain_coefficients *base = nullptr;   // group 0's coefficients
    reference_peaks reference{};
    // These defaults stand unless autogain_set passes finite, positive values.
    float peak_area = 50, deviation = 0.8f;
    std::vector<group_report> groups;
};

// The phases run idle, registering, sampling, awaiting_rewind, done in that order, or go straight
// from idle to done when the program has no autogain.
enum class phase { idle, registering, sampling, awaiting_rewind, done };

phase state = phase::idle;
// Counts the sample's events in autogain_initialising and is printed in the report.
long sampled;
std::vector<autogain_spectrum> autogain_spectra;
std::vector<gain_array_state> gain_arrays;
std::vector<std::string> failures;

void say(const std::string &text, int flag)
{
    sort_message(text.c_str(), flag);
}

std::string strip_suffix(const std::string &name, const std::string &suffix)
{
    // The name must be strictly longer than the suffix, so a name that is just ".peaks" is
    // returned unchanged.
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        return name.substr(0, name.size() - suffix.size());
    return name;
}

// The array being matched is always the last one, and an array named "autogain" is made when
// autogain_set or autogain comes before any autogain_readpeaks.
gain_array_state &current_gain()
{
    if (gain_arrays.empty()) {
        gain_arrays.emplace_back();
        gain_arrays.back().name = "autogain";
    }
    return gain_arrays.back();
}

// The spectrum the generated code names, checked against "specinfo": a 32-bit 1-D memory
// spectrum at that base with at least that many channels.
autogain_spectrum learn_spectrum(const char *name, void *base, int channels)
{
    autogain_spectrum s;
    s.name = name ? name : "";
    spectrum *sp = spectra_find(s.name);
    // Space is in bytes, so a spectrum of 4096 channels needs at least 16384 bytes at precision 4.
    if (!sp || !base || sp->data != base || sp->def.precision != 4 || sp->def.dimensions() != 1 ||
        channels <= 0 || sp->def.space < 4LL * channels) {
        say("autogain spectrum " + s.name + " is not a 32-bit one-dimensional spectrum of " +
                std::to_string(channels) + " channels in specinfo; its group cannot be matched\n", 1);
        return s;
    }
    s.base = static_cast<int32_t *>(base);
    s.channels = channels;
    s.before.assign(s.base, s.base + channels);
    return s;
}

const autogain_spectrum *find_spectrum(const std::string &name)
{
    for (const autogain_spectrum &s : autogain_spectra)
        if (s.name == name)
            return &s;
    return nullptr;
}

// Where the peaks are looked for: where the last sort (or the PEAKS lines) found them, else
// where the gain puts the reference channels.
peak_expectation expectation(const gain_array_state &g, const peak_record &last, const gain_coefficients &gain)
{
    const reference_peaks &r = g.reference;
    // A gain slope that is not finite, or whose magnitude is 1e-4 or less, is taken as 1, and a
    // non-finite offset is taken as 0. For example, with a = 10, b = 2 and c1 = 1000, the peak is
    // expected at channel 495 with half its reference width.
    double b = std::isfinite(gain.b) && std::fabs(gain.b) > 1e-4 ? gain.b : 1.0, a = std::isfinite(gain.a) ? gain.a : 0.0;
    peak_expectation e{(r.c1 - a) / b, r.w1 / std::fabs(b), (r.c2 - a) / b, r.w2 / std::fabs(b), r.c1, r.c2};
    // The last peaks are used only when both centroids are positive and distinct, and each width
    // only when it is positive.
    if (last.c1 > 0 && last.c2 > 0 && last.c1 != last.c2) {
        e.position1 = last.c1;
        e.position2 = last.c2;
        if (last.w1 > 0)
            e.fwhm1 = last.w1;
        if (last.w2 > 0)
            e.fwhm2 = last.w2;
    }
    return e;
}

// 0 when the group's gain was derived, -1 when it keeps its previous one.
int match_group(int group, const std::string &name, gain_coefficients *gain, peak_record *peaks)
{
    gain_array_state &g = current_gain();
    group_report rep{group, name, {}, *gain};
    const autogain_spectrum *s = find_spectrum(name);
    if (!s || !s->base) {
        rep.match.failure = peak_failure::no_peak;
        rep.match.why = "the spectrum is not an autogain spectrum of the sort";
    } else {
        std::vector<double> counts(static_cast<size_t>(s->channels));
        for (int i = 0; i < s->channels; i++)
            counts[static_cast<size_t>(i)] = static_cast<double>(s->base[i]) - s->before[static_cast<size_t>(i)];
        rep.match = match_peaks(counts, expectation(g, *peaks, *gain), g.peak_area, g.deviation);
    }
    if (rep.match.failure == peak_failure::none) {
        *gain = {static_cast<float>(rep.match.a), static_cast<float>(rep.match.b), 0.0f};
        *peaks = {static_cast<float>(rep.match.peak1.centroid), static_cast<float>(rep.match.peak1.fwhm),
                  static_cast<float>(rep.match.peak2.centroid), static_cast<float>(rep.match.peak2.fwhm)};
    } else {
        failures.push_back(g.name + " group " + std::to_string(group) + " (spectrum " + name +
                           "): " + peak_failure_text(rep.match.failure) + ", " + rep.match.why);
    }
    // The array base is derived only from a group number inside the array.
    if (group >= 0 && group < gain_groups)
        g.base = gain - group;
    g.groups.push_back(rep);
    return rep.match.failure == peak_failure::none ? 0 : -1;
}

std::string number(const char *f, double v)
{
    char t[64];
    std::snprintf(t, sizeof t, f, v);
    return t;
}

std::string report_text(const gain_array_state &g)
{
    std::string out = "Gain matching of " + g.name + " over " + std::to_string(sampled) +
                      " events: reference channels " + number("%.2f", g.reference.c1) + " and " +
                      number("%.2f", g.reference.c2) + ", peak area " + number("%g", g.peak_area) +
                      ", deviation " + number("%g", g.deviation) + "\n";
    out += "group spectrum centroid1 fwhm1 area1 centroid2 fwhm2 area2 a b c result\n";
    for (const group_report &r : g.groups) {
        const gain_match &m = r.match;
        bool ok = m.failure == peak_failure::none;
        out += std::to_string(r.group) + " " + r.spectrum;
        for (const fitted_peak *p : {&m.peak1, &m.peak2})
            out += number(" %.3f", p->centroid) + number(" %.3f", p->fwhm) + number(" %.0f", p->area);
        // A failed row shows the coefficients the group kept, including its own c.
        double a = ok ? m.a : r.kept.a, b = ok ? m.b : r.kept.b, c = ok ? 0.0 : r.kept.c;
        out += number(" %.6f", a) + number(" %.6f", b) + number(" %g", c);
        out += ok ? std::string(" ok\n")
                  : std::string(" FAILED: ") + peak_failure_text(m.failure) + " (" + m.why + "); previous gain kept\n";
    }
    return out;
}

// 0 when the peak file, the gain file and the report have been written.
int write_results(const std::string &peak_file, const peak_record *peaks)
{
    int status = 0;
    if (!replace_text_file(peak_file, format_peak_file(peaks))) {
        say("cannot write the peak file " + peak_file + "\n", 1);
        status = -1;
    }
    // With no gain array, only the peak file is written.
    if (gain_arrays.empty())
        return status;
    const gain_array_state &g = current_gain();
    if (g.base && writegainarray(g.name.c_str(), g.base) != 0)
        status = -1;
    std::string report = report_text(g), report_file = g.name + ".gainreport";
    if (!replace_text_file(report_file, report)) {
        say("cannot write the gain matching report " + report_file + "\n", 1);
        status = -1;
    }
    // The report is also shown to the user, with flag 0.
    say(report, 0);
    return status;
}

// Runs perform_autogain() with the sample's counts.
void perform()
{
    // The state moves on first so that later events are neither counted nor sampled again, while
    // autogain_initialising still returns 1 for them until the rewind.
    state = phase::awaiting_rewind;
    // Drops whatever an earlier run left behind, so the report and the failures cover only this
    // run.
    gain_arrays.clear();
    failures.clear();
    perform_autogain();
}

// perform_autogain() run to learn the autogain spectra; what its COPYGAIN loops do to the gains
// is undone.
void learn_spectra()
{
    state = phase::registering;
    // Copies the local data, or nothing when localdata is null, so that the registration run's
    // changes to the gains can be put back.
    std::vector<char> local(localdata, localdata ? localdata + localdata_size : localdata);
    perform_autogain();
    if (localdata)
        std::memcpy(localdata, local.data(), local.size());
    state = phase::sampling;
}

} // namespace

// The first call decides whether there is any gain matching; every later call only follows the
// state.
rewind_request autogain_rewind_due(bool input_ended)
{
    if (state == phase::idle) {
        // The address of a weak variable that was never defined is null, so this tests whether the
        // program defines autogain_period at all.
        if (&autogain_period && autogain_period > 0 && perform_autogain)
            learn_spectra();
        else
            state = phase::done;
    }
    // When the input ends before the sample is complete, the matching runs on the events that were
    // read.
    if (state == phase::sampling && input_ended) {
        say("the run ended after " + std::to_string(sampled) + " events, before the autogain sample of " +
                std::to_string(autogain_period) + " was complete; the gains are matched on those\n", 0);
        perform();
    }
    if (state == phase::sampling)
        return rewind_request::keep;
    if (state != phase::awaiting_rewind)
        return rewind_request::none;
    // Puts the autogain spectra back to their counts from before the sort, so the sample's events
    // are not counted twice once the input is read again.
    for (autogain_spectrum &s : autogain_spectra)
        if (s.base)
            std::copy(s.before.begin(), s.before.end(), s.base);
    // Restarts the random numbers, so the second pass draws the same sequence as the first.
    reset_random();
    state = phase::done;
    // The request to rewind is returned once, after which the state stays done.
    return rewind_request::now;
}

const std::vector<std::string> &autogain_failures()
{
    return failures;
}

} // namespace tarvik

using namespace tarvik;

extern "C" {

int autogain_initialising(void)
{
    if (state == phase::sampling) {
        // With a period of 100000, the 100000th event of the sample runs the matching.
        if (++sampled >= autogain_period)
            perform();
        // Returns 1 for every sampled event, so event() runs only the autogain commands for it.
        return 1;
    }
    return state == phase::awaiting_rewind;
}

int autogain_readpeaks(const char *name, autogain_data *peaks)
{
    // During registration no gain array is made, so only the real run fills gain_arrays.
    if (state == phase::registering || !name)
        return 0;
    std::string file = name, gain = strip_suffix(file, ".peaks");
    gain_arrays.emplace_back();
    gain_arrays.back().name = gain;
    // Falls back to the program's .peakarray only when the .peaks file is absent and the
    // .peakarray exists.
    if (access(file.c_str(), F_OK) != 0 && access((gain + ".peakarray").c_str(), F_OK) == 0)
        file = gain + ".peakarray";   // no sort has matched the gains yet: the program's own peaks
    std::string text, error;
    if (!read_text_file(file, text)) {
        say("cannot read the peak file " + file + "; the peaks are looked for where the gains of " + gain +
                " put the reference channels\n", access(file.c_str(), F_OK) == 0 ? 1 : 0);
        return -1;
    }
    if (!parse_peak_file(file, text, reinterpret_cast<peak_record *>(peaks), error)) {
        say(error + "; the peaks are looked for where the gains of " + gain + " put the reference channels\n", 1);
        return -1;
    }
    return 0;
}

void autogain_set(autogain_data reference, float peak_area, float deviation)
{
    if (state == phase::registering)
        return;
    gain_array_state &g = current_gain();
    g.reference = reference;
    // Values that are zero, negative or not finite leave the previous setting unchanged.
    if (std::isfinite(peak_area) && peak_area > 0)
        g.peak_area = peak_area;
    if (std::isfinite(deviation) && deviation > 0)
        g.deviation = deviation;
}

int autogain(int group, const char *name, int *base, int channels, gainstruct *gain, autogain_data *peaks,
             autogain_data *peaksave)
{
    if (state == phase::registering) {
        // Registration records each named spectrum once and skips a null name, and no gain is
        // changed.
        if (name && !find_spectrum(name))
            autogain_spectra.push_back(learn_spectrum(name, base, channels));
        return 0;
    }
    if (!gain || !peaks)
        return -1;
    // Keeps the peaks as they were before match_group overwrites them with the fitted ones.
    if (peaksave)
        *peaksave = *peaks;
    return match_group(group, name ? name : "", reinterpret_cast<gain_coefficients *>(gain),
                       reinterpret_cast<peak_record *>(peaks));
}

int autogain_writepeaks(const char *name, autogain_data *peaks)
{
    if (state == phase::registering || !name || !peaks)
        return 0;
    std::string gain = strip_suffix(name, ".peaks");
    for (gain_array_state &g : gain_arrays)
        if (g.name == gain) {
            // Moving the array named by the file to the back makes it the one write_results
            // writes; when no name matches, the last array is written.
            std::swap(g, gain_arrays.back());   // current_gain() is the one being written
            break;
        }
    return write_results(name, reinterpret_cast<const peak_record *>(peaks));
}

}
