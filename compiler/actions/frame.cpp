// The frame of the generated program: the file headers and common declarations, the trigger
// tables, the head and tail of event(), the per-event and synchronisation functions, and the
// input loop event_exec().
#include "actions/frame.h"

#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>

#include "actions/declarations.h"
#include "actions/emit.h"
#include "actions/output.h"
#include "diagnostics.h"
#include "options.h"
#include "semantics/formats.h"
#include "semantics/sortwords.h"
#include "semantics/spectra.h"

namespace {

// Tries the password entry of the effective user id first, then the USER environment variable, and
// falls back to "unknown", so the header line and the userid string always get some text.
std::string login_name()
{
    if (const passwd *entry = getpwuid(geteuid()); entry != nullptr && entry->pw_name != nullptr)
        return entry->pw_name;
    if (const char *user = std::getenv("USER"); user != nullptr)
        return user;
    return "unknown";
}

// The setup directory of the command line, or else the directory the setup files go to.
std::string setup_directory()
{
    // A directory given on the command line wins; otherwise the current working directory is used,
    // or "." when getcwd fails, for example on a path longer than the 4096-byte buffer.
    if (userdir_set)
        return userdir;
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) != nullptr)
        return buffer;
    return ".";
}

// Returns an empty string if ctime_r fails, so the header then shows no time.
std::string creation_time()
{
    std::time_t now = std::time(nullptr);
    char text[64];
    if (ctime_r(&now, text) == nullptr)
        return "";
    // ctime_r's text ends in a newline after 24 characters; keeping at most 24 drops it, so a
    // 25-character result becomes 24 and the time stays inside the one-line header comment.
    return std::string(text, std::strlen(text) >= 24 ? 24 : std::strlen(text));
}

std::string host_name()
{
    char name[256] = "";
    if (gethostname(name, sizeof name) != 0)
        return "";
    // Cuts the name to at most 31 characters, which also guarantees a terminator if gethostname
    // filled the buffer without one.
    name[31] = '\0';
    return name;
}

// One C struct to write: its opening line and up to three member lines, a nullptr marking a member
// slot left unused.
struct Structure {
    const char *head;
    const char *members[3];
};

// Written to the data file in this order; only the last entry gets an extra blank line after its
// closing brace.
constexpr Structure common_structures[] = {
    {"struct wordstruct {\n", {"  short header;\n", "  short data;\n", nullptr}},
    {"struct iptrstruct {\n", {"  short data;\n", nullptr, nullptr}},
    {"struct longstruct {\n", {"  int data;\n", nullptr, nullptr}},
    {"struct longlongstruct {\n", {"  unsigned long long data;\n", nullptr, nullptr}},
    {"struct floatstruct {\n", {"  float data;\n", nullptr, nullptr}},
    {"struct gainstruct {\n", {"  float a;\n", "  float b;\n", "  float c;\n"}},
    {"struct pairstruct {\n", {"  short lo;\n", "  short hi;\n", nullptr}},
};

constexpr const char *common_variables[] = {
    "void *localdata1;\n", "void *localdata2;\n", "int *group_ptr;\n",
    "struct wordstruct *stemp;\n", "int *longptr;\n", "short *shortptr;\n",
    "short swtemp;\n\n", "int iup,ix;\n", "int nloop1,nloop2;\n", "int counter_;\n\n",
};

void write_common_declarations()
{
    const std::string directory = setup_directory();
    emit(data_file, "#include <tarvik-%s.h>\n\n", sort_version.c_str());
    emit(data_file, "char userdir[]=\"%s\";\n", directory.c_str());
    emit(data_file, "char userid[]=\"%s\";\n", login_name().c_str());
    // The count comes from the array's size, so adding an entry needs no other change.
    const int count = sizeof common_structures / sizeof common_structures[0];
    for (int s = 0; s < count; s++) {
        emit(data_file, "%s", common_structures[s].head);
        for (const char *member : common_structures[s].members)
            if (member != nullptr)
                emit(data_file, "%s", member);
        emit(data_file, "%s", s == count - 1 ? "  };\n\n" : "  };\n");
    }
    for (const char *line : common_variables)
        emit(data_file, "%s", line);
}

// The per-event reset lines inside sortword_init. RUNFILE_NUMBER and BLOCK_NUMBER take the values
// event_sortword_init filled in; words with initflag set are left as they are; every other word is
// set to a null pointer of the struct type matching its type, so it holds no value until the event
// gives it one.
void write_sortword_resets()
{
    for (const sortwordtable &word : inquire_sortwords()) {
        const char *name = word.name.c_str();
        if (word.name == "RUNFILE_NUMBER")
            emit(code_file, " %s->data=(short)runfile;\n", name);
        else if (word.name == "BLOCK_NUMBER")
            emit(code_file, " %s->data=(int)block;\n", name);
        else if (word.initflag)
            continue;
        else if (word.type == SW_LONG)
            emit(code_file, " %s=(struct longstruct *)0;\n", name);
        else if (word.type == SW_FLOAT)
            emit(code_file, " %s=(struct floatstruct *)0;\n", name);
        else if (word.type == SW_LONGLONG)
            emit(code_file, " %s=(struct longlongstruct *)0;\n", name);
        else
            emit(code_file, " %s=(struct wordstruct *)0;\n", name);
    }
}

void write_sortword_init()
{
    emit(code_file, "\nsortword_init()\n {\n");
    emit(code_file, " int runfile,block;\n");
    emit(code_file, " event_sortword_init(&runfile,&block);\n");
    // Output-stream resets are written before the sortword resets.
    write_output_stream_resets();
    write_sortword_resets();
    emit(code_file, " }\n\n");
}

long long member_space(const spectable &spectrum)
{
    // For an indexed family the space is shared equally by its members, e.g. 262144 bytes over 4
    // members gives 65536; an unindexed spectrum counts whole.
    return spectrum.nindexed > 0 ? spectrum.space / spectrum.nindexed : spectrum.space;
}

// One list of sync_spectrum() calls: the memory spectra at most 65536 bytes per spectrum (fast)
// or above (slow).
void write_sync_list(const char *function, bool fast)
{
    emit(code_file, "%s()\n {\n", function);
    for (const spectable &spectrum : inquire_spectra()) {
        // Disc-based spectra are skipped in both lists; each memory spectrum falls into exactly
        // one of the two lists, depending on whether its member space is within SYNC_FAST_LIMIT.
        if (spectrum.disc_based || (member_space(spectrum) <= SYNC_FAST_LIMIT) != fast)
            continue;
        // An unindexed spectrum is synchronised by its plain name; each index number then adds a
        // call with "name.number".
        if (spectrum.nindexed == 0)
            emit(code_file, " sync_spectrum(\"%s\");\n", spectrum.name.c_str());
        for (int number : spectrum.indexnumbers)
            emit(code_file, " sync_spectrum(\"%s.%d\");\n", spectrum.name.c_str(), number);
    }
    emit(code_file, " }\n\n");
}

// Writes back every array that the program declared writable.
void write_flush_maps()
{
    emit(code_file, "flush_maps()\n {\n");
    write_flush_map_lines();
    emit(code_file, " }\n\n");
}

void report_spectrum_allocation()
{
    long long disc = 0;
    long long memory = 0;
    for (const spectable &spectrum : inquire_spectra())
        (spectrum.disc_based ? disc : memory) += spectrum.space;
    // The disc line is printed only when there is disc space; the memory line is always printed.
    if (disc != 0)
        std::printf("Disc Spectrum allocation %lld bytes (%lld MBytes)\n", disc, disc >> 20);
    std::printf("Memory Spectrum allocation %lld bytes (%lld MBytes)\n", memory, memory >> 20);
}

} // namespace

void do_init()
{
    // The code and data files are opened before anything is written; the init file is opened after
    // the data header and before the common declarations.
    code_file = open_generated_file("ccode.sort");
    data_file = open_generated_file("cdata.sort");
    emit(data_file, "/* +++ Tarvik translator - C version %s ... */\n", version);
    emit(data_file, "/* +++ User %s  Directory %s ... */\n", login_name().c_str(),
         setup_directory().c_str());
    emit(data_file, "/* +++ Created %s on %s ... */\n\n", creation_time().c_str(),
         host_name().c_str());
    init_file = open_generated_file("initdata.sort");
    write_common_declarations();
    indent = 0;
}

void do_cginit()
{
    nesting = 0;
    // The maxima start at 1, not 0.
    maxnesting = 1;
    maxloopnesting = 1;
}

void do_trigger(int number)
{
    emit(data_file, "int trigger%u[]={", static_cast<unsigned>(number));
    // The table is opened for any number, but its words are counted only when the number lies in
    // 0..TRIGGERS-1; otherwise current_trigger is -1 and they are written uncounted.
    current_trigger = number >= 0 && number < TRIGGERS ? number : -1;
    if (current_trigger >= 0)
        triggers_defined[current_trigger] = 0;
}

void do_trigger_word(const char *name)
{
    int address = 0;
    // A name that inquire_adc does not know adds nothing to the table.
    if (!inquire_adc(name, &address))
        return;
    emit(data_file, "%u,", static_cast<unsigned>(address));
    if (current_trigger >= 0)
        triggers_defined[current_trigger]++;
}

void do_trigger_end()
{
    // The trailing 0 ends the table.
    emit(data_file, "0};\n\n");
}

void do_cominit()
{
    indent = 0;
    // Without an AUTOGAIN section, a period of 0 and an empty perform_autogain are written here
    // instead.
    if (!autogain_defined) {
        emit(data_file, "int autogain_period = %d;\n", 0);
        emit(code_file, " perform_autogain()\n  {\n  }\n");
    }
    emit(code_file, "\nevent()\n {\n");
    emit(code_file, " int i,j,k,l,m,n;\n");
    emit(code_file, " float f,d;\n");
    emit(code_file, " int _EXPR1,_EXPR2,_EXPR3,_EXPR4,_EXPR5,_EXPR6,_EXPR7,_EXPR8;\n");
    emit(code_file, " float _floatEXPR5;\n\n");
    emit(code_file, " counter_++;\n\n");
    emit(code_file, " sortword_init();\n\n");
    // With autogain, event() returns 0 right after autogain_event while autogain_initialising() is
    // true, so no later statement runs for that event.
    if (autogain_defined) {
        emit(data_file, "void autogain_set(struct autogain_data,float,float);\n");
        emit(code_file, " autogain_event();\n");
        emit(code_file, " if(autogain_initialising()) return(0);\n\n");
    }
}

void do_mainend()
{
    emit(code_file, "\n/* +++ ...END of main command section */\n");
    code_line("return(0);");
    code_line("}");
}

void do_commend()
{
    write_output_stream_functions();
    write_sortword_init();
    write_flush_maps();
    write_sync_list("sync_spectra_fast", true);
    // The allocation report goes to standard output between the fast and slow lists.
    report_spectrum_allocation();
    write_sync_list("sync_spectra_slow", false);
}

void write_event_exec()
{
    emit(data_file, "\n\nevent_exec()\n{\n");
    emit(data_file, " int ret;\n");
    // A nonzero result from event_init ends event_exec with that value before any block is read.
    emit(data_file, " if(ret=event_init()) return ret;\n\n");
    emit(data_file, " %s_unpack_init();\n\n", sort_format.c_str());
    emit(data_file, " for(;;)\n {\n");
    emit(data_file, "  if(get_block() == 0) break;\n");
    emit(data_file, "  blocks_input[current_stream-1]++;\n");
    // With pass_through set, each block is passed on whole and never unpacked.
    emit(data_file, "  if(pass_through) { pass_block(1); continue; }\n");
    emit(data_file, "  while(%s_unpack())\n", sort_format.c_str());
    emit(data_file, "   {\n");
    emit(data_file, "   events_input[current_stream-1]++;\n");
    emit(data_file, "   ret=event();\n");
    // Only output streams marked in use get an end-of-event call, made when that stream's nout
    // counter is nonzero.
    for (unsigned k = 1; k <= OUTPUT_STREAMS; k++)
        if (output_stream_inuse[k - 1])
            emit(data_file, "   if(nout%u)event_output_end%u();\n", k, k);
    // A nonzero return from event() stops unpacking the rest of the current block; the outer loop
    // then reads the next block.
    emit(data_file, "   if(ret) break;\n");
    emit(data_file, "   }\n");
    emit(data_file, "  }\n");
    emit(data_file, " sort_flush();\n\n");
    emit(data_file, " return(0);\n}\n\n");
}
