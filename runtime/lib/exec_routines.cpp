// The routines the runtime provides for EXEC statements: sym4d and its initialisation.
#include <cstdarg>
#include <cstdint>
#include <string>

#include "control.h"
#include "spectra.h"
#include "spectra_file.h"
#include "sym4d.h"
#include "tarvik-unix.h"

namespace {

// The one hypercube of the sort: tvk_sym4d fills it, and save_cube writes and closes it; cube_open
// says whether it is ready for counts.
tarvik::sym4d_cube cube;
bool cube_open;

// The memory spectrum that begins at data; an empty one (and a message) for anything else.
tarvik::sym4d_spectrum spectrum_at(void *data, const char *role)
{
    tarvik::sym4d_spectrum s;
    if (!data)
        return s;
    for (tarvik::spectrum &sp : tarvik::spectra_all()) {
        // Only a memory spectrum of type 0 matches. One kept on disc, or of another type, falls
        // through to the message, and the cube gets an empty spectrum.
        if (sp.data == data && !sp.def.disc && sp.def.type == 0) {
            s.data = sp.data;
            s.channels = sp.def.chans[0];
            s.precision = sp.def.precision;
            return s;
        }
    }
    sort_message((std::string("sym4d: the ") + role + " spectrum is not a one-dimensional memory spectrum; it is not filled").c_str(), 1);
    return s;
}

// Added as a flush hook once the cube opens. It saves and closes the cube and clears cube_open, so
// a later call does nothing.
int save_cube(void)
{
    if (!cube_open)
        return 0;
    std::string error;
    if (!tarvik::sym4d_save(cube, error, tarvik::spectra_file_sync))
        sort_message(error.c_str(), 1);
    if (cube.saturated)
        sort_message(("sym4d: " + std::to_string(cube.saturated) + " counts were lost to full cells of " +
                      cube.params.file).c_str(), 1);
    tarvik::sym4d_close(cube);
    cube_open = false;
    return 0;
}

} // namespace

extern "C" {

int tvk_sym4d_init(int channels, const char *file, const char *offset, const char *compression,
                   const char *max_fold, ...)
{
    va_list ap;
    va_start(ap, max_fold);
    // Two pointers are always read, so a call must pass two, with null for a missing one.
    void *first = va_arg(ap, void *);
    void *second = va_arg(ap, void *);
    va_end(ap);
    // One spectrum alone is the allocation spectrum.
    void *projection = second ? first : nullptr;
    void *allocation = second ? second : first;
    tarvik::sym4d_params p;
    std::string error;
    // A second initialisation is refused before parsing, so the first cube's file and spectra stay
    // in use.
    if (cube_open) {
        sort_message("sym4d: initialised twice; the first hypercube is kept", 1);
        return 1;
    }
    if (!tarvik::sym4d_parse(channels, file, offset, compression, max_fold, p, error)) {
        tarvik::refuse_sort(error);
        return 1;
    }
    // Keeps the last name: "/data/cube.s4d" becomes "cube.s4d". A name without a slash stays
    // whole, since rfind gives npos and npos + 1 is 0.
    if (tarvik::local_cube())
        p.file = p.file.substr(p.file.rfind('/') + 1);
    cube.projection = spectrum_at(projection, "projection");
    cube.allocation = spectrum_at(allocation, "allocation");
    if (!tarvik::sym4d_open(cube, p, tarvik::clearing_sort(), error)) {
        tarvik::refuse_sort(error);
        return 1;
    }
    cube_open = true;
    flush_hook_add(save_cube);
    return 0;
}

int tvk_sym4d(int n, void *const *words)
{
    if (!cube_open) {
        // Warns once only. After a refused sort the refusal has already said why.
        static bool told;
        if (!told && !tarvik::sort_refused())
            sort_message("sym4d: called without INIT arguments; nothing is counted", 1);
        told = true;
        return 0;
    }
    uint16_t values[tarvik::sym4d_max_words];
    int m = 0;
    // Words past sym4d_max_words are dropped, and absent words are skipped, so m counts only the
    // words present in this event.
    for (int w = 0; w < n && m < tarvik::sym4d_max_words; w++) {
        // A word that is not in the event reaches the routine as an address in the first page.
        if (reinterpret_cast<uintptr_t>(words[w]) >= 4096)
            values[m++] = *static_cast<const uint16_t *>(words[w]);
    }
    tarvik::sym4d_add_event(cube, values, m);
    return 0;
}

}
