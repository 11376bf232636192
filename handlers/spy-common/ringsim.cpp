// tarvik-ringsim: an acquisition's spy writer for tests and trials. Plays Xsys disc run files
// into the on-line ring at a given rate, then ends.
//
//   tarvik-ringsim [--rate MB/s] [--passes N | --seconds S] [--wait] [--ring FILE]
//                  [--block BYTES] [--slot BYTES] FILE...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ringsim_play.h"
#include "spy_ring.h"

namespace {

const char usage[] =
    "usage: tarvik-ringsim [options] FILE...\n"
    "  --rate MB/s     rate of on-line blocks put into the ring (default 10; 0: no limit)\n"
    "  --passes N      play the files N times (default 1)\n"
    "  --seconds S     play the files round and round for S seconds instead\n"
    "  --wait          wait for the reader when the ring is full (default: overwrite, as an\n"
    "                  acquisition does; the reader counts the blocks it lost)\n"
    "  --ring FILE     the ring file (default: sort-spy-stream1 in $TARVIK_SPY_DIR or /var/tmp)\n"
    "  --block BYTES   block length of the run files (default 1024)\n"
    "  --slot BYTES    largest on-line block (default 32768)\n";

// Only text that parses whole as a number within low to high is taken: "10x" stops at 'x' and
// fails, and a null text (an option last on the line) fails too.
bool number(const char *text, double low, double high, double &value)
{
    char *end = nullptr;
    value = text ? std::strtod(text, &end) : 0;
    return text && end != text && *end == '\0' && value >= low && value <= high;
}

// Fills o from the arguments; false after a message.
bool parse(int argc, char **argv, ringsim_options &o)
{
    // The default ring, for stream 1, until a --ring option replaces it.
    o.ring = spy_ring_path(1);
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // The word after the option, or null when the option is the last argument.
        const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
        double x = 0;
        bool ok = true;
        if (a == "--wait") {
            o.wait = true;
            continue;
        }
        // The comma operator stores the converted value even when ok is false; parse then fails,
        // so that value is never used. --passes 2.7 gives 2.
        if (a == "--rate") ok = number(v, 0, 1e6, o.rate_mb);
        else if (a == "--passes") ok = number(v, 1, 1e9, x), o.passes = static_cast<int>(x);
        else if (a == "--seconds") ok = number(v, 0.001, 1e7, o.seconds);
        else if (a == "--block") ok = number(v, 8, 65536, x), o.disc_block = static_cast<int>(x);
        else if (a == "--slot") ok = number(v, 64, spy_slot_bytes, x), o.ring_block = static_cast<int>(x);
        else if (a == "--ring") ok = v != nullptr, o.ring = v ? v : "";
        else if (a.rfind("-", 0) == 0) ok = false, v = nullptr;
        else {
            o.files.push_back(a);
            continue;
        }
        if (!ok || !v) {
            std::fprintf(stderr, "tarvik-ringsim: bad option %s %s\n%s", a.c_str(), v ? v : "", usage);
            return false;
        }
        // Steps over the value the option just took.
        i++;
    }
    // A run file block has to fit an on-line block after its 56-byte head: the defaults give 1024
    // against 32768 - 56 = 32712, and --slot 64 allows blocks of at most 8 bytes.
    if (o.files.empty() || o.disc_block > o.ring_block - ringsim_head_bytes) {
        std::fprintf(stderr, "tarvik-ringsim: %s\n%s",
                     o.files.empty() ? "no run file given" : "a run file block must fit an on-line block with its head",
                     usage);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    ringsim_options o;
    // Exit codes: 2 for bad arguments, 1 when playing ended with an error, 0 otherwise.
    if (!parse(argc, argv, o))
        return 2;
    ringsim_result r = ringsim_play(o);
    // 0 rather than a division by zero when no time passed; 50e6 bytes in 5 s gives 10.0 MB/s.
    double rate = r.seconds > 0 ? static_cast<double>(r.bytes) / r.seconds / 1e6 : 0;
    std::printf("tarvik-ringsim: %llu blocks, %.1f MB in %.2f s (%.1f MB/s) into %s; %llu put while the ring was full\n",
                r.blocks, static_cast<double>(r.bytes) / 1e6, r.seconds, rate, o.ring.c_str(), r.overwritten);
    // The summary comes first, so the blocks played before an error are still counted.
    if (!r.error.empty()) {
        std::fprintf(stderr, "tarvik-ringsim: %s\n", r.error.c_str());
        return 1;
    }
    return 0;
}
