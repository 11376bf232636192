// The fixed hooks of a run, called by the grammar at the points where they fire: the start of
// the parse, the ends of the sections and the end of the program. Code generators run only
// while no error has been reported; table routines and checks always run.
#include "parse/parse_context.h"

#include <cstdio>
#include <string_view>

#include "actions/declarations.h"
#include "actions/frame.h"
#include "actions/gain.h"
#include "diagnostics.h"
#include "keywords.h"
#include "options.h"
#include "semantics/autogain.h"
#include "semantics/data.h"
#include "semantics/formats.h"
#include "semantics/routines.h"
#include "semantics/setup_files.h"
#include "semantics/sortwords.h"
#include "semantics/spectra.h"

namespace {

constexpr int MAIN_LEVEL = 0;   // the block level of the main command list
bool commands_started = false;  // the program has a *COMMANDS section

} // namespace

void announce_call(const char *call)
{
    if (trace >= 2)
        std::fprintf(yyerfp, "[call %s()]\n", call);
}

const char *parser_message(const char *text)
{
    if (std::string_view(text) == "memory exhausted")
        return "parser stack overflow";
    return text;
}

void parse_start()
{
    commands_started = false;
    init_keywords();
    init_semantic_routines();
    if (generating()) {
        do_init();
        do_cginit();
    }
}

void parser_version_trace()
{
    if (trace >= 1)
        std::fprintf(yyerfp, "Parser version: %s\n", version_number);
}

void formats_start()
{
    reset_format_state();
    parse.triggers.clear();
}

void formats_end()
{
    if (trace >= 2)
        prformatinfo();
}

void data_end()
{
    write_gatemapspace();
    write_gainnames();
    if (trace >= 2)
        prdatainfo();
}

void spectra_end()
{
    check_disc_spectra();
    write_spectable();
    if (trace >= 2)
        prspecinfo();
}

void autogain_start()
{
    reset_autogain_params();
    if (generating())
        do_autogain_start();
}

void autogain_declarations_end()
{
    int sample_size = end_autogain_declarations();
    commands_reset();
    if (generating()) {
        do_autogain_period(sample_size);
        do_autogain_end();
        do_autogain_event_start();
    }
}

void autogain_commands_end()
{
    if (generating())
        do_autogain_event_end();
}

void commands_start()
{
    commands_started = true;
    write_gainarrays();
    write_autogain_params();
    // the autogain commands went before: their expressions keep their numbers
    if (in_autogain_section())
        command_levels_reset();
    else
        commands_reset();
    leave_autogain_section();
    announce_call("do_cominit");
    if (generating())
        do_cominit();
}

void main_commands_end()
{
    reset_labels(MAIN_LEVEL);
    reset_dollarwords(MAIN_LEVEL);
    check_labels();
    // the routines start reachable, outside any IF
    parse.levels.endevflag = false;
    parse.levels.ifflag = false;
    parse.levels.scope.if_level = -1;
    announce_call("do_mainend");
    if (generating())
        do_mainend();
    if (trace >= 2)
        prcommandsinfo();
    init_routine();
}

void routines_end()
{
    check_sortwords();
    check_dollarwords();
    check_routines();
    check_user_routine_names();
}

void commands_end()
{
    announce_call("do_commend");
    if (generating())
        do_commend();
}

void runfiles_end()
{
    close_runfiles();
}

void end_of_program()
{
    // A program without *COMMANDS still gets the whole frame: an event() that does nothing.
    if (!commands_started) {
        commands_start();
        main_commands_end();
        commands_end();
    }
    announce_call("do_decs");
    if (generating())
        do_decs();
    if (trace >= 2)
        std::fprintf(yyerfp, "[parser returning...]\n");
}
