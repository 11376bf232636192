// The sortwords of the generated program, placed in local data segment 1, and the word list
// file "adcwords".
#include <cstdio>
#include <string>

#include "actions/declarations.h"
#include "actions/emit.h"
#include "semantics/formats.h"
#include "semantics/sortwords.h"

namespace {

// Every sortword takes this many bytes of local data segment 1, whatever its type, so the fourth
// word written sits at offset 24.
constexpr int SORTWORD_BYTES = 8;

// How one sortword type is spelled in the generated C and in its "initdata.sort" line; init_size
// is the byte count that line gives.
struct SortwordForm {
    const char *structure;   // the C structure of the value
    const char *pointer;     // the cast of the simples entries
    const char *init_kind;   // the kind word of its "initdata.sort" line
    int init_size;
};

// Any type other than SW_LONG, SW_FLOAT or SW_LONGLONG is written in the word form.
SortwordForm form_of(int type)
{
    switch (type) {
    case SW_LONG: return {"longstruct", "int", "long", 4};
    case SW_FLOAT: return {"floatstruct", "int", "float", 4};
    case SW_LONGLONG: return {"longlongstruct", "long long", "longlong", 8};
    default: return {"wordstruct", "int", "word", 4};
    }
}

// STREAM, RUNFILE_NUMBER and BLOCK_NUMBER belong to the runtime: the program only reads them.
bool read_only(const sortwordtable &word)
{
    // A word with no initial value is marked read-only as well.
    return !word.initflag || word.name == "STREAM" || word.name == "RUNFILE_NUMBER" ||
           word.name == "BLOCK_NUMBER";
}

void write_value_line(const sortwordtable &word, const SortwordForm &form)
{
    const char *name = word.name.c_str();
    // Without an initial value, the name is set to a null pointer, after write_sortword has
    // pointed it at its slot.
    if (!word.initflag)
        emit(code_file, " %s=(struct %s *)0;\n", name, form.structure);
    else if (word.type == SW_FLOAT)
        emit(code_file, " %s->data=%f;\n", name, static_cast<double>(word.f));
    else
        emit(code_file, " %s->data=%u;\n", name, static_cast<unsigned>(word.i));
}

void write_sortword(const sortwordtable &word, int offset)
{
    const SortwordForm form = form_of(word.type);
    const char *name = word.name.c_str();
    const unsigned address = static_cast<unsigned>(word.address);
    emit(code_file, " %s_ptr=(struct %s *)((long) localdata1+%d);\n", name, form.structure, offset);
    emit(data_file, "struct %s *%s;\n", form.structure, name);
    emit(data_file, "struct %s *%s_ptr;\n", form.structure, name);
    emit(code_file, " simples[%u]=(%s *)%s_ptr;\n", address, form.pointer, name);
    emit(code_file, " simples_addr[%u]=(%s *)&%s;\n", address, form.pointer, name);
    emit(code_file, " %s=%s_ptr;\n", name, name);
    // Only word-form sortwords get a header, and it holds their address.
    if (word.type != SW_LONG && word.type != SW_FLOAT && word.type != SW_LONGLONG)
        emit(code_file, " %s->header=%u;\n", name, address);
    write_value_line(word, form);
    // Size and offset are written in hex: the fourth word gives "word NAME 4 18 RW", since offset
    // 24 is 0x18.
    emit(init_file, "%s %s %x %x %s\n", form.init_kind, name, static_cast<unsigned>(form.init_size),
         static_cast<unsigned>(offset), read_only(word) ? "RO" : "RW");
}

// The text of one item word: a 16-bit item's name, or the packed items as name:width joined
// by commas.
std::string word_text(const GroupEntry &group, size_t first, size_t *next)
{
    // Items are joined until they fill 16 bits. For example, items of 4, 4 and 8 bits give
    // "a:4,b:4,c:8" and set *next to first+3, while a 16-bit item gives just its name.
    size_t i = first;
    int bits = group.nitembits[i];
    std::string text = group.itemnames[i];
    if (bits < 16)
        text += ":" + std::to_string(bits);
    i++;
    while (bits < 16 && i < group.nitembits.size()) {
        bits += group.nitembits[i];
        text += "," + group.itemnames[i] + ":" + std::to_string(group.nitembits[i]);
        i++;
    }
    *next = i;
    return text;
}

void write_group_words(FILE *file, const GroupEntry &group)
{
    // The first group number alone decides whether every number of this group is written as
    // "extgroup".
    const bool extended = !group.groupnumbers.empty() && group.groupnumbers.front() >= SHORT_GROUP_LIMIT;
    for (int number : group.groupnumbers) {
        size_t item = 0;
        // w numbers the words of one group; word_text moves item on, so the loop ends once every
        // item is written.
        for (int w = 0; item < group.nitembits.size(); w++) {
            const std::string text = word_text(group, item, &item);
            std::fprintf(file, "%s %4d %2d %s[%d].%s\n", extended ? "extgroup" : "group   ", number, w,
                         group.name.c_str(), number, text.c_str());
        }
    }
}

} // namespace

void write_sortwords()
{
    int offset = 0;
    // Offsets follow the order in which inquire_sortwords returns the words.
    for (const sortwordtable &word : inquire_sortwords()) {
        write_sortword(word, offset);
        offset += SORTWORD_BYTES;
    }
}

void write_adcwords()
{
    FILE *file = open_generated_file("adcwords");
    for (const std::string &name : inquire_adcnames()) {
        int address = 0;
        inquire_adc(name, &address);
        std::fprintf(file, "word     %d %s\n", address, name.c_str());
    }
    for (const std::string &name : inquire_groups()) {
        int index = 0;
        // A group name that search_group_param_names does not find writes nothing.
        if (search_group_param_names(name, &index))
            write_group_words(file, group_entry(index));
    }
    std::fclose(file);
}
