// The names the runtime's header declares, as the generated C sees them.
#include "parse/runtime_names.h"

namespace {

// Exact names, compared case-sensitively: "TRUE" matches but "true" does not. The entries are
// grouped as macros, functions and types, variables, and the statistics header's names.
constexpr const char *header_names[] = {
    // macros
    "TARVIK_UNIX_H", "forward", "setbyte", "setword", "setlong", "incbyte", "incword", "inclong", "decbyte",
    "decword", "declong", "sym4d", "sym4d_init", "TRUE", "list_length",
    // functions and types
    "create_localdata_segment", "eurogam_unpack_init", "eurogam_unpack", "get_block", "pass_block",
    "sort_flush", "event_sortword_init", "spectrum_base", "disc_sortinit", "disc_specinit", "disc_update",
    "sync_spectrum", "sort_message", "event_pause", "nbit", "readgainarray", "readintarray",
    "readfloatarray", "readgatearray", "readgates2dsp", "readgates3dsp", "readgatemapmask",
    "readgatemap1d", "readgatemap2d", "writegainarray", "writeintarray", "writefloatarray",
    "writegatearray", "flush_hook_add", "put_block", "autogain_set", "autogain", "autogain_initialising",
    "autogain_readpeaks", "autogain_writepeaks", "event", "event_init", "event_exec", "sortword_init",
    "flush_maps", "sync_spectra_fast", "sync_spectra_slow", "perform_autogain", "autogain_event",
    "autogain_data", "gainstruct",
    // variables
    "groups", "groups_addr", "simples", "simples_addr", "groups_found", "simples_found", "triggers",
    "trigger_length", "blocks_input", "events_input", "blocks_output", "events_output", "localdata",
    "current_stream", "pass_through", "spbase", "linenumber", "linenumber_file", "TSInEvent", "outptr1",
    "outptr2", "outptr3", "outptr4", "outend1", "outend2", "outend3", "outend4", "outhwm1", "outhwm2",
    "outhwm3", "outhwm4", "autogain_period", "specnames",
    // the statistics header it includes
    "TARVIK_STATS_H", "TARVIK_MAX_STREAMS", "sort_stats_struct", "stats", "goodevents", "badevents",
    "badblocks",
};

// Matched only at the start of a name, also case-sensitively, so "Tvk_x" matches neither prefix.
constexpr const char *header_prefixes[] = {"tvk_", "TVK_"};

} // namespace

// True for an exact entry of header_names or a name that begins with one of header_prefixes.
// rfind(prefix, 0) == 0 checks position 0 only: "tvk_count" is taken, but "my_tvk_count" is not.
bool runtime_header_name(const std::string &name)
{
    for (const char *taken : header_names)
        if (name == taken)
            return true;
    for (const char *prefix : header_prefixes)
        if (name.rfind(prefix, 0) == 0)
            return true;
    return false;
}
