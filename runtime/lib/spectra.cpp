/*
 * Lays out the spectra of a sort and serves the C entry points the generated sorter calls.
 * spectra_setup sums the space of each class (index 0 for memory spectra, 1 for disc spectra),
 * takes either the live arena or two zeroed private mappings, and gives each definition a
 * consecutive slice in definition order; spbase is the start of the memory area. The module state
 * (all, by_name, disc_by_number, areas) is shared by every function here and reset by
 * spectra_release, so a pointer from spectra_find or spectrum_base holds only until the next setup
 * or release. A disc spectrum is reached by number only after disc_specinit has registered it.
 */
#include "spectra.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "live_arena.h"
#include "tarvik-unix.h"

extern "C" {
// Start of the memory-spectra area, areas[0], exported under a C name; null while nothing is set
// up.
void *spbase;
}

namespace tarvik {
namespace {

// Most disc spectrum numbers a program can have: one per spectrum table entry and member.
constexpr int max_disc_numbers = 65536;

// by_name holds indices into this vector rather than pointers, because push_back may move its
// elements.
std::vector<spectrum> all;
std::unordered_map<std::string, size_t> by_name;
// Indexed by disc spectrum number and filled by disc_specinit; a null entry, or a number past the
// end, is unregistered.
std::vector<spectrum *> disc_by_number;
void *areas[2];
// The length each private mapping was made with (at least 1), which munmap needs.
size_t area_bytes[2];

void *map_zeroed(size_t bytes)
{
    // mmap refuses a zero length, so an empty class still gets one byte; MAP_NORESERVE lets large
    // spectra be mapped without reserving swap for pages never touched.
    void *p = mmap(nullptr, bytes ? bytes : 1, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

// The arena in the sort directory's live file when the sorter asks for it; private memory when
// not, or when the file cannot be made (the sort then runs, but its spectra are not readable
// until it has saved them).
bool map_live(const std::vector<spectrum_def> &defs, const size_t bytes[2])
{
    if (!live_arena_enabled())
        return false;
    std::string why;
    // areas is passed to live_arena_create to fill; spectra_setup then slices it exactly as it
    // would private memory.
    if (live_arena_create(defs, bytes, areas, why))
        return true;
    std::fprintf(stderr, "sorter: %s; the spectra can be read only once the sort has saved them\n", why.c_str());
    return false;
}

void message(const std::string &text)
{
    sort_message(text.c_str(), 1);
}

// Reports an unknown name once, so that a per-event call cannot flood the log.
void unknown_once(const std::string &what)
{
    // Keyed by the whole message, so each distinct text is logged once for the life of the
    // process; spectra_release does not clear it.
    static std::unordered_map<std::string, bool> told;
    if (!told[what]) {
        told[what] = true;
        message(what + "\n");
    }
}

} // namespace

bool spectra_setup(const std::vector<spectrum_def> &defs, std::string &error)
{
    // Drops any earlier layout first, so all and by_name never hold spectra of two setups.
    spectra_release();
    size_t bytes[2] = {0, 0};
    // d.disc indexes the two-element arrays directly, so every definition must have disc 0 or 1.
    for (const spectrum_def &d : defs)
        bytes[d.disc] += static_cast<size_t>(d.space);
    bool live = map_live(defs, bytes);
    // Skipped entirely when the live arena was taken.
    for (int k = 0; k < 2 && !live; k++) {
        areas[k] = map_zeroed(bytes[k]);
        area_bytes[k] = bytes[k] ? bytes[k] : 1;
        if (!areas[k]) {
            error = "not enough memory for " + std::to_string(bytes[k]) + " bytes of spectra";
            // A failure on the disc area also unmaps the memory area already made.
            spectra_release();
            return false;
        }
    }
    size_t offset[2] = {0, 0};
    for (const spectrum_def &d : defs) {
        // Each class keeps its own running offset: memory spectra of 100 and 200 bytes start at 0
        // and 100, and a disc spectrum listed between them starts at 0 in the other area.
        spectrum s{d, static_cast<unsigned char *>(areas[d.disc]) + offset[d.disc]};
        offset[d.disc] += static_cast<size_t>(d.space);
        // A repeated name points by_name at the later definition, though both stay in all.
        by_name[d.name] = all.size();
        all.push_back(s);
    }
    spbase = areas[0];
    return true;
}

void spectra_release()
{
    // While the live arena holds the areas they are left to live_arena_release instead of being
    // unmapped here.
    for (int k = 0; k < 2 && !live_arena_active(); k++)
        if (areas[k])
            munmap(areas[k], area_bytes[k]);
    live_arena_release();
    areas[0] = areas[1] = nullptr;
    all.clear();
    by_name.clear();
    disc_by_number.clear();
    spbase = nullptr;
}

std::vector<spectrum> &spectra_all()
{
    return all;
}

spectrum *spectra_find(const std::string &name)
{
    auto it = by_name.find(lower_case(name));
    return it == by_name.end() ? nullptr : &all[it->second];
}

long long spectrum_total(const spectrum_def &def, const unsigned char *data)
{
    long long sum = 0;
    // Channels are space / precision, e.g. 4096 bytes at precision 2 give 2048; precision 1 and 2
    // are summed as signed values, any other precision as signed 32-bit.
    size_t n = static_cast<size_t>(def.space / def.precision);
    for (size_t i = 0; i < n; i++) {
        if (def.precision == 1) {
            sum += static_cast<signed char>(data[i]);
        } else if (def.precision == 2) {
            int16_t v;
            std::memcpy(&v, data + 2 * i, 2);
            sum += v;
        } else {
            int32_t v;
            std::memcpy(&v, data + 4 * i, 4);
            sum += v;
        }
    }
    return sum;
}

} // namespace tarvik

using tarvik::spectrum;

extern "C" void *spectrum_base(const char *name)
{
    spectrum *s = tarvik::spectra_find(name);
    // Only a memory spectrum (disc 0) has a base here; a disc spectrum or unknown name gets null
    // and a single message.
    if (s && !s->def.disc)
        return s->data;
    tarvik::unknown_once(std::string("spectrum_base: no memory spectrum ") + name + " in specinfo");
    return nullptr;
}

extern "C" void sync_spectrum(const char *name)
{
    // Spectra are read straight from the arena and saved whole at the end of the sort; there is
    // no second copy to bring up to date, only the name to check.
    if (!tarvik::spectra_find(name))
        tarvik::unknown_once(std::string("sync_spectrum: no spectrum ") + name + " in specinfo");
}

extern "C" void disc_sortinit(int blocks)
{
    long long need = 0;
    for (const spectrum &s : tarvik::spectra_all())
        if (s.def.disc)
            need += s.def.space;
    // A block counts as 8192 bytes, so 2 blocks cover 16384 bytes of disc spectra; a shortfall is
    // only reported and the sort goes on.
    if (static_cast<long long>(blocks) * 8192 < need)
        tarvik::message("disc_sortinit: " + std::to_string(blocks) +
                        " blocks are fewer than the disc spectra of specinfo need\n");
}

extern "C" void disc_specinit(int i, int size_in_bytes, int precision)
{
    // i is bounded before it indexes specnames.
    if (i < 0 || i >= tarvik::max_disc_numbers) {
        tarvik::message("disc_specinit: spectrum number " + std::to_string(i) + " out of range\n");
        return;
    }
    const char *name = specnames[i];
    spectrum *s = name ? tarvik::spectra_find(name) : nullptr;
    // The call must agree with specinfo on class, size and precision; otherwise the number stays
    // unregistered and disc_update ignores it.
    if (!s || !s->def.disc || s->def.space != size_in_bytes || s->def.precision != precision) {
        tarvik::message(std::string("disc_specinit: ") + (name ? name : "(unnamed)") +
                        " does not match a disc spectrum of specinfo\n");
        return;
    }
    // Grows the table to i + 1 entries so the largest registered number fits; numbers skipped over
    // stay null.
    if (tarvik::disc_by_number.size() <= static_cast<size_t>(i))
        tarvik::disc_by_number.resize(static_cast<size_t>(i) + 1);
    tarvik::disc_by_number[static_cast<size_t>(i)] = s;
}

extern "C" void disc_update(int i, int channel, int delta)
{
    // Updates to unregistered numbers are dropped without a message, since this runs per event.
    if (i < 0 || static_cast<size_t>(i) >= tarvik::disc_by_number.size())
        return;
    spectrum *s = tarvik::disc_by_number[static_cast<size_t>(i)];
    // The channel is bounded by the registered shape, e.g. 0 to 511 for 1024 bytes at precision 2.
    if (!s || channel < 0 || channel >= s->def.space / s->def.precision)
        return;
    unsigned char *p = s->data;
    switch (s->def.precision) {
    case 1:
        // The delta is first cut to the channel width, so counts wrap as 8- or 16-bit values.
        reinterpret_cast<signed char *>(p)[channel] += static_cast<signed char>(delta);
        break;
    case 2:
        reinterpret_cast<int16_t *>(p)[channel] += static_cast<int16_t>(delta);
        break;
    default:
        reinterpret_cast<int32_t *>(p)[channel] += delta;
        break;
    }
}
