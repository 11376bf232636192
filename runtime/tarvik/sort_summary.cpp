/*
 * Merges the standard output of several sorters into one summary. Each line goes through
 * add_counts, which adds block, event, megabyte and dropped-event counts into one `counts` and
 * swallows the "Spectra written" lines. Other lines are kept, each distinct text once, in
 * first-seen order. The totals are printed back in the sorter's own formats, with the caller's
 * `outputs` between the kept lines and the dropped-stream counts.
 */
#include "sort_summary.h"

#include <cstdio>
#include <sstream>

#include "spectra_file.h"

namespace tarvik {
namespace {

struct counts {
    long blocks = 0, filler = 0, bad_blocks = 0, events = 0, bad_events = 0;
    double mb = 0;
    bool seen = false;
    // Indexed by stream number 1 to 4; element 0 stays unused.
    long dropped[5] = {};   // events of a stream no file was named for, by stream
};

// Adds a count line to the totals; false when the line is not one.
bool add_counts(const std::string &line, counts &c)
{
    long a, b, d;
    int k;
    double mb, s;
    // A stream number outside 1 to 4 fails the test, so its line is kept as text.
    if (std::sscanf(line.c_str(), "Output stream %d: not opened, %ld events dropped", &k, &a) == 2 && k >= 1 &&
        k <= 4) {
        c.dropped[k] += a;
        return true;
    }
    if (std::sscanf(line.c_str(), "Blocks read %ld (filler %ld, bad %ld)", &a, &b, &d) == 3) {
        c.blocks += a;
        c.filler += b;
        c.bad_blocks += d;
        // Only a blocks line sets `seen`; without one the block, event, MB and spectra lines are
        // left out of the result.
        return c.seen = true;
    }
    if (std::sscanf(line.c_str(), "Events read %ld (bad %ld)", &a, &b) == 2) {
        c.events += a;
        c.bad_events += b;
        return true;
    }
    if (std::sscanf(line.c_str(), "%lf MB in %lf s", &mb, &s) == 2) {
        c.mb += mb;
        return true;
    }
    // Each sorter's "Spectra written" line is dropped; one line for all of them closes the
    // summary.
    return line.compare(0, 16, "Spectra written ") == 0;
}

} // namespace

std::string combined_summary(const std::vector<std::string> &summaries, double seconds, size_t spectra,
                             const std::string &outputs)
{
    counts c;
    std::vector<std::string> others;
    for (const std::string &text : summaries) {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (add_counts(line, c))
                continue;
            bool known = false;
            for (const std::string &o : others)
                known = known || o == line;
            if (!known)
                others.push_back(line);
        }
    }
    std::string out;
    char buf[200];
    if (c.seen) {
        std::snprintf(buf, sizeof buf, "Blocks read %ld (filler %ld, bad %ld)\nEvents read %ld (bad %ld)\n", c.blocks,
                      c.filler, c.bad_blocks, c.events, c.bad_events);
        out += buf;
    }
    for (const std::string &o : others)
        out += o + "\n";
    out += outputs;
    for (int k = 1; k <= 4; k++)
        if (c.dropped[k]) {
            std::snprintf(buf, sizeof buf, "Output stream %d: not opened, %ld events dropped\n", k, c.dropped[k]);
            out += buf;
        }
    if (c.seen) {
        // The time is the caller's `seconds`, not a sum over the workers; the sorter count is the
        // number of summaries.
        std::snprintf(buf, sizeof buf, "%.1f MB in %.2f s by %zu sorters\nSpectra written %zu to %s\n", c.mb, seconds,
                      summaries.size(), spectra, spectra_file_name);
        out += buf;
    }
    return out;
}

} // namespace tarvik
