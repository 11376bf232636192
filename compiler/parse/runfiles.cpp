// *RUNFILES: tape files with their block numbers, lists and patterns of tape files, and disc
// files.
#include "parse/parse_context.h"

#include <string>
#include <vector>

#include "actions/frame.h"
#include "diagnostics.h"
#include "semantics/limits.h"
#include "semantics/setup_files.h"

namespace {


// A tape volume already recorded; type is 1 when its entry named a list or pattern of files and 0
// for a single file, which decides whether a repeated volume is reported.
struct tapex {
    std::string name;
    int type;
};
// The tape volumes read so far, the list of files being read, and the block numbers just read.
struct RunfileState {
    // names holds the list text built by runfile_list_start and runfile_list_add, each later item
    // preceded by its separator; first_block and last_block keep the values of the last
    // set_block_numbers call.
    std::vector<tapex> tapelist;
    std::string names;
    int tape_type = 0;
    int first_block = 0, last_block = 0;
} runfiles;

// A name longer than MAX_TAPE_NAME is warned of (R2) and cut to its first MAX_TAPE_NAME
// characters; shorter names come back unchanged.
std::string cut_tape_name(const std::string &name)
{
    if (static_cast<int>(name.size()) <= MAX_TAPE_NAME)
        return name;
    sort_error(diag_text(Diag::R2), name.c_str(), statement_line(), WARNING);
    return name.substr(0, MAX_TAPE_NAME);
}

// A repeated volume is reported R3 only when the earlier entry or the new one is a list (type 1),
// and only once for the first match. The volume joins tapelist only while check_room allows (R4),
// but write_runfile is called either way.
void record_tape_entry(const std::string &volume, const std::string &files, int type, int first, int last)
{
    for (const auto &entry : runfiles.tapelist)
        if (entry.name == volume && (entry.type == 1 || type == 1)) {
            report(Diag::R3, volume.c_str(), statement_line());
            break;
        }
    if (check_room(runfiles.tapelist.size(), MAX_RUNFILES, Diag::R4, volume, statement_line()))
        runfiles.tapelist.push_back({volume, type});
    write_runfile(volume, files, first, last);
}

} // namespace

void runfile_list_start(int name, int is_pattern)
{
    // Replaces any earlier text, so a list holds only the names since its last start.
    runfiles.names = cut_tape_name(name_of(name));
    runfiles.tape_type = is_pattern ? 1 : 0;
}

void runfile_list_add(char separator, int name, int is_pattern)
{
    (void)is_pattern;
    // Any added name makes the entry a list, whatever is_pattern says.
    runfiles.tape_type = 1;
    std::string item = cut_tape_name(name_of(name));
    // Counts the separator too: names "A" plus item "BC" gives 1 + 1 + 2 = 4.
    long long length = static_cast<long long>(runfiles.names.size() + 1 + item.size());
    // Past MAX_RUNFILE_TEXT the item is dropped and names stays as it was.
    if (!check_limit(length, MAX_RUNFILE_TEXT, Diag::R1, item, statement_line()))
        return;
    runfiles.names += separator;
    runfiles.names += item;
}

void runfile_tape(int volume, int file, int first, int last)
{
    record_tape_entry(name_of(volume), cut_tape_name(name_of(file)), 0, first, last);
}

void runfile_entry(int volume, int file)
{
    // A negative file means no single file was named, so the list built so far is recorded, with
    // block numbers 0.
    if (file >= 0)
        runfile_tape(volume, file, runfiles.first_block, runfiles.last_block);
    else
        runfile_tape_list(volume);
}

void runfile_tape_list(int volume)
{
    record_tape_entry(name_of(volume), runfiles.names, runfiles.tape_type, 0, 0);
}

void runfile_disc(int text)
{
    write_runfile("DISC", kept_text(text), runfiles.first_block, runfiles.last_block);
}

void runfile_disc_pattern(int text)
{
    // A disc pattern is written with block numbers 0, unlike runfile_disc, which uses the last
    // ones set.
    write_runfile("DISC", kept_text(text), 0, 0);
}

// The numbers stay until the next call and serve every later runfile_entry and runfile_disc.
void set_block_numbers(int first, int last)
{
    runfiles.first_block = first;
    runfiles.last_block = last;
}
