// Declarations of the generated program: the data file's declarations of every object, the
// function event_init() that places and loads them, "initdata.sort", "adcwords", and last the
// input loop.
#include "actions/declarations.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "actions/calls.h"
#include "actions/emit.h"
#include "actions/frame.h"
#include "actions/output.h"
#include "options.h"
#include "semantics/formats.h"
#include "semantics/routines.h"
#include "semantics/sortwords.h"

namespace {

void write_event_init_head()
{
    // Opens event_init() in the code file and leaves its body open: every later step of do_decs
    // writes into this body until do_decs itself writes " return 0;" and the closing brace. The
    // four pointers are aimed at the read and output counters in `stats`.
    emit(code_file, "event_init()\n {\n");
    emit(code_file, " long ret;\n");
    emit(code_file, " blocks_input = (int *) &stats->blocks_read1;\n");
    emit(code_file, " events_input = (int *) &stats->events_read1;\n");
    emit(code_file, " blocks_output = (int *) &stats->blocks_output1;\n");
    emit(code_file, " events_output = (int *) &stats->events_output1;\n\n");
}

// The items of one group's words: a 16-bit item is a word of its own; narrower items share a
// word until their widths reach 16. Each inner vector holds item indices in declaration order.
std::vector<std::vector<int>> item_words(const GroupEntry &group)
{
    // Items are gathered in order, and a word takes further items while its running width is below
    // 16. For example, widths {8,4,4,16,10} give the words [0,1,2], [3] and [4]; the last word
    // holds only 10 bits because no items remain.
    std::vector<std::vector<int>> words;
    size_t i = 0;
    while (i < group.nitembits.size()) {
        std::vector<int> word{static_cast<int>(i)};
        int bits = group.nitembits[i++];
        while (bits < 16 && i < group.nitembits.size()) {
            word.push_back(static_cast<int>(i));
            bits += group.nitembits[i++];
        }
        words.push_back(word);
    }
    return words;
}

bool long_header(const GroupEntry &group)
{
    // Only the first group number decides the header form. A group with no numbers gets the short
    // header.
    return !group.groupnumbers.empty() && group.groupnumbers.front() >= SHORT_GROUP_LIMIT;
}

// The structure mirrors one group block; the first item of a packed word takes its most
// significant bits, so the C bit-fields of a word are written last item first.
void write_group_structure(const GroupEntry &group)
{
    const char *name = group.name.c_str();
    emit(data_file, "struct %s_struct {\n", name);
    // The short header packs the group number (8 bits), the item count (6 bits) and the id (2
    // bits) into one word. The long header widens the item count to 14 bits and gives the group
    // number a whole word of its own.
    if (!long_header(group)) {
        emit(data_file, "  unsigned short group:8;\n");
        emit(data_file, "  unsigned short itemcount:6;\n");
        emit(data_file, "  unsigned short id:2;\n");
    } else {
        emit(data_file, "  unsigned short itemcount:14;\n");
        emit(data_file, "  unsigned short id:2;\n");
        emit(data_file, "  unsigned short group;\n");
    }
    for (const std::vector<int> &word : item_words(group)) {
        // A lone item of 16 or more bits is written as a plain unsigned short with no bit-field
        // width.
        if (word.size() == 1 && group.nitembits[word[0]] >= 16) {
            emit(data_file, "  unsigned short %s;\n", group.itemnames[word[0]].c_str());
            continue;
        }
        for (auto item = word.rbegin(); item != word.rend(); ++item)
            emit(data_file, "  unsigned short %s:%d;\n", group.itemnames[*item].c_str(),
                 group.nitembits[*item]);
    }
    emit(data_file, "  } *%s;\n", name);
    // Every group number that uses this structure gets its groups_addr entry set inside
    // event_init().
    for (int number : group.groupnumbers)
        emit(code_file, " groups_addr[%u] = (int *) &groups[%u];\n", static_cast<unsigned>(number),
             static_cast<unsigned>(number));
}

void write_groups()
{
    for (const std::string &name : inquire_groups()) {
        int index = 0;
        // Group names that search_group_param_names does not find are skipped and get no
        // structure.
        if (search_group_param_names(name, &index))
            write_group_structure(group_entry(index));
    }
}

void write_trigger_registration()
{
    for (int t = 0; t < TRIGGERS; t++) {
        // A non-zero entry of triggers_defined is the trigger's length. Zero means the trigger was
        // never defined, so it gets neither a function pointer nor a length.
        if (triggers_defined[t] == 0)
            continue;
        emit(code_file, " triggers[%d]=trigger%d;\n", t, t);
        emit(code_file, " trigger_length[%d]=%d;\n", t, triggers_defined[t]);
    }
}

void write_list_pointers(const char *type, const char *name)
{
    // There is one pointer for each depth d from 1 to 3 at each level from 1 to maxnesting+1,
    // followed by one 257-entry array. With maxnesting 1, a list named L gets L_d1l1_ through
    // L_d3l2_, which is six pointers.
    for (int level = 1; level <= maxnesting + 1; level++)
        for (int d = 1; d <= 3; d++)
            emit(data_file, "%s *%s_d%dl%d_;\n", type, name, d, level);
    emit(data_file, "%s *%s[257];\n", type, name);
}

void write_parameter_lists()
{
    for (const paramlisttable &list : inquire_paramlists()) {
        const char *name = list.name.c_str();
        // A list of a group type points at that group's structure. An item list gets a one-word
        // structure whose data field is L_iptr_datalen bits wide. The #if drops the padding field
        // when that width is 16, because 16-16 is 0. Any other list points at wordstruct.
        if (list.grouptype >= 0) {
            const std::string type = "struct " + group_entry(list.grouptype).name + "_struct";
            write_list_pointers(type.c_str(), name);
        } else if (list.type == LIST_ITEMS) {
            emit(data_file, "struct %s_iptrstruct {\n", name);
            emit(data_file, "  unsigned short data:%s_iptr_datalen;\n", name);
            emit(data_file, "#if (16-%s_iptr_datalen)\n", name);
            emit(data_file, "  unsigned short padding:16-%s_iptr_datalen;\n", name);
            emit(data_file, "#endif\n");
            emit(data_file, "  };\n");
            write_list_pointers(("struct " + list.name + "_iptrstruct").c_str(), name);
        } else {
            write_list_pointers("struct wordstruct", name);
        }
    }
}

void write_loop_counters()
{
    // Each level 1 to maxnesting+1 gets an nloops_ counter, plus an nlist/iloop pair for each loop
    // depth 1 to maxloopnesting.
    for (int i = 1; i <= maxnesting + 1; i++) {
        emit(data_file, "int nloops_%u;\n", static_cast<unsigned>(i));
        for (int j = 1; j <= maxloopnesting; j++)
            emit(data_file, "int nlist%u_%u,iloop%u_%u;\n", static_cast<unsigned>(j),
                 static_cast<unsigned>(i), static_cast<unsigned>(j), static_cast<unsigned>(i));
    }
}

void write_single_parameters()
{
    for (const std::string &name : inquire_adcnames()) {
        int address = 0;
        // The address that inquire_adc reports is the slot of simples_addr that receives this
        // parameter's pointer.
        inquire_adc(name, &address);
        emit(data_file, "struct wordstruct *%s;\n", name.c_str());
        emit(code_file, " simples_addr[%u]=(int *)&%s;\n", static_cast<unsigned>(address),
             name.c_str());
    }
}

void write_dollar_names()
{
    for (const dollarwordtable &dollar : inquire_dollarwords()) {
        // Only $-words bound to a group type are declared. The leading character is dropped and an
        // underscore is put in its place, and the pointer starts as null in event_init().
        if (dollar.grouptype < 0)
            continue;
        const std::string name = dollar.name.substr(1);
        const char *group = group_entry(dollar.grouptype).name.c_str();
        emit(code_file, " _%s =(struct %s_struct **)0;\n", name.c_str(), group);
        emit(data_file, "struct %s_struct **_%s;\n\n", group, name.c_str());
    }
}

void write_output_stream_variables()
{
    for (int k = 1; k <= OUTPUT_STREAMS; k++) {
        // Streams are numbered from 1 in the generated names, while the in-use and event flags are
        // indexed from 0.
        if (output_stream_inuse[k - 1])
            emit(data_file, "int *outtemp%d,nout%d;\n", k, k);
        if (output_stream_event[k - 1])
            emit(data_file, "int outevent%d;\n", k);
    }
    write_output_stream_prototypes();
}

// Each EXEC routine given initialisation arguments is initialised with them.
void write_exec_routine_inits()
{
    const std::vector<std::string> &inits = exec_init_names();
    for (const std::string &routine : inquire_execroutines()) {
        std::string name = routine;
        // Routine names are lowercased before they are matched, so both the matching against
        // exec_init_names and the generated _init call and EXEC_INIT_ARGS_ macro use the lowercase
        // name.
        for (char &c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (std::find(inits.begin(), inits.end(), name) == inits.end())
            continue;
        emit(code_file, " printf(\"\\nExec routine %s init ...\\n\");\n", name.c_str());
        emit(code_file, " %s_init(EXEC_INIT_ARGS_%s);\n", name.c_str(), name.c_str());
    }
}

} // namespace

void do_decs()
{
    // Everything from here up to write_exec_routine_inits writes into the body of event_init().
    // write_event_exec and write_adcwords run only after that body is closed, so their output
    // follows it.
    write_event_init_head();
    write_groups();
    write_trigger_registration();
    write_spectrum_enumeration();
    write_spectrum_bases();
    const unsigned segment1 = sortword_segment_size();
    write_local_data_allocation(segment1, size_local_data());
    write_gains();
    write_arrays();
    write_parameter_lists();
    write_loop_counters();
    write_gatemaps();
    write_arraylists();
    // The generated flush_maps is registered as a flush hook.
    emit(code_file, " flush_hook_add(flush_maps);\n\n");
    write_single_parameters();
    emit(code_file, " counter_=0;\n");
    write_sortwords();
    write_dollar_names();
    write_output_stream_variables();
    write_exec_routine_inits();
    emit(code_file, " return 0;\n");
    emit(code_file, " }\n");
    write_event_exec();
    write_adcwords();
}
