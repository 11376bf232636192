// Gain matching from program to spectra: eight germanium detectors, each with its own gain and
// offset, see the two lines of 60Co (2 keV FWHM) on a Compton background; detector 8 fires too
// rarely to be matched. After the sort, the lines of every matched detector lie on their
// reference channels in the calibrated spectra, and detector 8 is named and keeps its gain.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "end_to_end.h"
#include "sort_events.h"

namespace {

// The calibrated spectra count 0.5 keV a channel: the lines of 1173.2 and 1332.5 keV belong in
// channels 2346 and 2665.
const char program[] = R"(*FORMATS
GE [1:8] (ENERGY)
*DATA
GAINARRAY CAL
*SPECTRA
RAW [1:8] 4096 32
EC [1:8] 4096 32
*AUTOGAIN
SAMPLE 20000
INIT CAL FROM RAW CENTROIDS 2346.0 4.0 2665.0 4.0
CREATELIST GELIST FROM GE
INC RAW($G = GELIST.ENERGY) INDEXED $G
*COMMANDS
CREATELIST L FROM GE
GAIN L.ENERGY CAL
INC EC($G = L.ENERGY) INDEXED $G
*FINISH
)";

constexpr double lines_kev[] = {1173.2, 1332.5};
constexpr double reference[] = {2346.0, 2665.0};
constexpr int detectors = 8, weak = 8, events = 40000;

struct detector {
    double gain, offset;   // raw channel = gain * keV + offset
};

std::vector<detector> detector_gains()
{
    std::vector<detector> d;
    for (int i = 0; i < detectors; i++)
        d.push_back({1.92 + 0.022 * i, -15.0 + 4.3 * i});
    return d;
}

double uniform(datagen::lcg &r)
{
    return (r.next() & 0xFFFFFF) / 16777216.0;
}

// One photon's energy deposit: a line, now and then another energy; most scatter out of the
// crystal and leave a Compton energy below the edge.
double deposit(datagen::lcg &r)
{
    double u = uniform(r);
    double e = u < 0.45 ? lines_kev[0] : u < 0.9 ? lines_kev[1] : 100 + 1400 * uniform(r);
    if (uniform(r) < 0.65)
        return e * (1 - 1 / (1 + 2 * e / 511.0)) * uniform(r);
    return e;
}

// The events, how many hits each detector has, and how many of them lie below 10 keV (which a
// calibration with a negative offset may put below channel 1).
std::vector<datagen::sort_event> generate(std::vector<long> &hits, std::vector<long> &low)
{
    datagen::lcg r{20261213};
    std::vector<detector> gains = detector_gains();
    std::vector<datagen::sort_event> out;
    hits.assign(detectors + 1, 0);
    low.assign(detectors + 1, 0);
    while (static_cast<int>(out.size()) < events) {
        datagen::sort_event e;
        for (int d = 1; d <= detectors; d++) {
            if (uniform(r) >= (d == weak ? 0.002 : 0.3))
                continue;
            const detector &g = gains[static_cast<size_t>(d - 1)];
            double kev = deposit(r);
            double sigma = 2.0 / 2.3548 * g.gain;   // 2 keV FWHM
            long raw = std::lround(g.gain * kev + g.offset + sigma * r.normal());
            if (raw < 1 || raw > 4095)
                continue;
            e.groups.push_back({d, {static_cast<uint16_t>(raw)}});
            hits[static_cast<size_t>(d)]++;
            low[static_cast<size_t>(d)] += kev < 10;
        }
        if (!e.groups.empty())
            out.push_back(e);
    }
    return out;
}

// The line's centroid in channel numbers: counts above a straight background through the
// channels beside it.
double centroid(const end_to_end::channels &c, double around)
{
    auto at = [&](int x) {
        auto i = c.find({x});
        return i == c.end() ? 0.0 : static_cast<double>(i->second);
    };
    int mid = static_cast<int>(std::lround(around)), half = 9;
    double left = 0, right = 0;
    for (int k = 0; k < 5; k++) {
        left += at(mid - half - 1 - k) / 5;
        right += at(mid + half + 1 + k) / 5;
    }
    double sum = 0, first = 0;
    for (int x = mid - half; x <= mid + half; x++) {
        double bg = left + (right - left) * (x - (mid - half - 3)) / (2.0 * half + 6);
        sum += at(x) - bg;
        first += (at(x) - bg) * x;
    }
    return first / sum;
}

long total(const end_to_end::channels &c)
{
    long n = 0;
    for (const auto &[x, count] : c)
        n += count;
    return n;
}

std::string file_text(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void expect_matched_spectra(const end_to_end::sort_directory &s, const std::vector<long> &hits,
                            const std::vector<long> &low)
{
    for (int d = 1; d <= detectors; d++) {
        SCOPED_TRACE("detector " + std::to_string(d));
        // The autogain and the calibrated spectra hold the whole run once: the sample was read
        // again, not added twice.
        EXPECT_EQ(total(s.spectrum("raw." + std::to_string(d))), hits[static_cast<size_t>(d)]);
        end_to_end::channels calibrated = s.spectrum("ec." + std::to_string(d));
        EXPECT_LE(total(calibrated), hits[static_cast<size_t>(d)]);
        EXPECT_GE(total(calibrated), hits[static_cast<size_t>(d)] - low[static_cast<size_t>(d)]);
        if (d == weak)
            continue;
        for (int k = 0; k < 2; k++)
            EXPECT_NEAR(centroid(calibrated, reference[k]), reference[k], 0.25) << "line " << k;
    }
}

TEST(AutogainEndToEnd, EveryDetectorsLinesLandOnTheirReferenceChannels)
{
    end_to_end::sort_directory s("autogain");
    ASSERT_EQ(s.build(program), 0) << s.build_output();
    ASSERT_EQ(end_to_end::run("cp -r " + s.dir + "/sort " + s.dir + "/again"), 0);
    ASSERT_EQ(end_to_end::run("cp -r " + s.dir + "/sort " + s.dir + "/damaged"), 0);
    std::vector<long> hits, low;
    std::vector<datagen::sort_event> events = generate(hits, low);
    EXPECT_EQ(s.sort(events), 3) << file_text(s.dir + "/sort.txt");   // a group failed

    std::string summary = file_text(s.dir + "/sort.txt");
    EXPECT_NE(summary.find("Gain matching failed for CAL group 8 (spectrum RAW.8): too few counts"), std::string::npos)
        << summary;
    std::string report = file_text(s.dir + "/sort/CAL.gainreport");
    EXPECT_NE(report.find("\n8 RAW.8 "), std::string::npos) << report;
    EXPECT_NE(report.find("FAILED: too few counts"), std::string::npos) << report;

    expect_matched_spectra(s, hits, low);
    std::vector<detector> gains = detector_gains();

    // The gain file holds the derived gains (the slope is 2 / gain, the spectra counting 0.5 keV
    // a channel); detector 8's is the declared one.
    std::ifstream gain_file(s.dir + "/sort/CAL.gainarray");
    std::string head;
    std::getline(gain_file, head);
    for (int g = 0; g <= detectors; g++) {
        int group;
        double a, b, c;
        ASSERT_TRUE(gain_file >> group >> a >> b >> c);
        if (g == 0 || g == weak) {
            EXPECT_EQ(b, 1.0) << g;
            EXPECT_EQ(a, 0.0) << g;
        } else {
            EXPECT_NEAR(b, 2 / gains[static_cast<size_t>(g - 1)].gain, 0.002) << g;
        }
    }

    // The same data sorted in a copy of the directory as it was give the same spectra, bit for bit.
    ASSERT_EQ(end_to_end::run("cd " + s.dir + "/again && ./sorter -q " + s.dir + "/data.eg > /dev/null 2>&1"), 3);
    EXPECT_EQ(end_to_end::run("cmp -s " + s.dir + "/sort/spectra.tvk " + s.dir + "/again/spectra.tvk"), 0);

    // A peak file cut short is refused with its line; the peaks are then looked for where the
    // declared gains put them (here where the program's own peaks are), so the gains come out
    // the same.
    std::string damaged = s.dir + "/damaged";
    ASSERT_EQ(end_to_end::run("head -c 150 " + damaged + "/CAL.peakarray > " + damaged + "/cut && mv " + damaged +
                              "/cut " + damaged + "/CAL.peakarray"),
              0);
    EXPECT_EQ(end_to_end::run("cd " + damaged + " && ./sorter -q " + s.dir + "/data.eg > out.txt 2>&1"), 3);
    std::string out = file_text(damaged + "/out.txt");
    EXPECT_NE(out.find("CAL.peakarray line 3: "), std::string::npos) << out;
    EXPECT_EQ(file_text(damaged + "/CAL.gainarray"), file_text(s.dir + "/sort/CAL.gainarray"));

    // A gain file cut short is refused with its line before anything is sorted.
    ASSERT_EQ(end_to_end::run("head -n 600 " + damaged + "/CAL.gainarray > " + damaged + "/cut && mv " + damaged +
                              "/cut " + damaged + "/CAL.gainarray"),
              0);
    ASSERT_EQ(end_to_end::run("cp " + damaged + "/spectra.tvk " + damaged + "/before.tvk"), 0);
    EXPECT_EQ(end_to_end::run("cd " + damaged + " && ./sorter -q " + s.dir + "/data.eg > out.txt 2>&1"), 2);
    out = file_text(damaged + "/out.txt");
    EXPECT_NE(out.find("CAL.gainarray line 600: the file ends after 599 of 1024 groups"), std::string::npos) << out;
    EXPECT_EQ(file_text(damaged + "/spectra.tvk"), file_text(damaged + "/before.tvk"));
}

// A sample larger than the run: the gains are matched on the whole run, which is then sorted
// again with them.
TEST(AutogainEndToEnd, ARunShorterThanTheSampleIsMatchedOnWhatItHas)
{
    end_to_end::sort_directory s("short-run");
    std::string longer = program;
    longer.replace(longer.find("SAMPLE 20000"), 12, "SAMPLE 90000");
    ASSERT_EQ(s.build(longer), 0) << s.build_output();
    std::vector<long> hits, low;
    EXPECT_EQ(s.sort(generate(hits, low)), 3);
    std::string out = file_text(s.dir + "/sort.txt");
    EXPECT_NE(out.find("the run ended after 40000 events, before the autogain sample of 90000"), std::string::npos)
        << out;
    EXPECT_NE(file_text(s.dir + "/sort/CAL.gainreport").find("over 40000 events"), std::string::npos);
    expect_matched_spectra(s, hits, low);
}

} // namespace
