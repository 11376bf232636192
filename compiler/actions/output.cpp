// Event output to the four output streams. An event is built in the stream's current block
// from one word after outptr on (outtemp, with nout 32-bit words so far); event_output_end
// writes its header and hands the block over when another event of its size might not fit.
// Every write checks its room first: a block too full for it is handed over and the event
// begun so far moves to the start of the next one (event_output_swap), so no event is split.
#include "actions/output.h"

#include <algorithm>

#include "actions/emit.h"
#include "actions/lists.h"
#include "options.h"
#include "semantics/formats.h"
#include "semantics/names.h"
#include "semantics/sortwords.h"

namespace {

unsigned stream = 1;   // the current OUTPUT statement's stream

bool long_group(const std::string &group)
{
    std::vector<int> numbers;
    inquire_groupnumbers(group, &numbers);
    return !numbers.empty() && numbers.front() >= SHORT_GROUP_LIMIT;
}

// Opens the block that writes `words` 32-bit words (a C expression) when they fit.
void open_room(const std::string &words)
{
    code_line("if(outtemp%u+%s >= outend%u) event_output_swap%u();", stream, words.c_str(), stream, stream);
    code_open("if(outtemp%u+%s < outend%u) {", stream, words.c_str(), stream);
}

// The length in 32-bit words of the group block at stemp, by its header.
void block_length(const char *target, bool by_header_bit, bool is_long)
{
    if (by_header_bit) {
        code_line("if(stemp->header & 0x8000)");
        code_line(" %s=(((stemp->header & 0x3fff)+3) >>1);", target);
        code_line("else");
        code_line(" %s=((((stemp->header >> 8) & 0x3f) >>1)+1);", target);
    } else if (is_long) {
        code_line("%s=(((stemp->header & 0x3fff)+3) >>1);", target);
    } else {
        code_line("%s=((((stemp->header >> 8) & 0x3f) >>1)+1);", target);
    }
}

// Copies the block at longptr, l 32-bit words, into the event.
void copy_block()
{
    open_room("l");
    code_open("for(k=0;k<l;k++) {");
    code_line("*outtemp%u++ = *longptr++;", stream);
    code_line("nout%u++;", stream);
    code_close();
    code_close();
}

// The group block at longptr, when the group is present, copied whole.
void copy_present_group(bool by_header_bit, bool is_long)
{
    code_open("if(longptr) {");
    code_line("stemp=(struct wordstruct *)longptr;");
    block_length("l", by_header_bit, is_long);
    copy_block();
    code_close();
}

// 32-bit words of a block of n items: header (one word, two from group 256 on), items, pad.
int subset_words(int n, bool is_long)
{
    return is_long ? (n + 3) >> 1 : (n >> 1) + 1;
}

// The items of a block at `block` (a C pointer text of the group's structure) into shortptr:
// an item beyond this block's item count is written as 0. The header's words come first.
void write_items(const std::string &group, const std::string &block, const std::vector<std::string> &items,
                 bool is_long)
{
    code_line("shortptr= (short *) outtemp%u;", stream);
    code_line("l = %s->itemcount;", block.c_str());
    int p = is_long ? 2 : 1;
    for (const std::string &item : items) {
        code_line("if(l >= %d) { shortptr[%d]= %s->%s; }", inquire_struct_offset(group, item), p, block.c_str(),
                  item.c_str());
        code_line("else       { shortptr[%d]= 0; }", p);
        p++;
    }
    if (p & 1)
        code_line("shortptr[%d]= 0;", p);
}

void advance(int words)
{
    code_line("nout%u += %d;", stream, words);
    code_line("outtemp%u += %d;", stream, words);
}

void group_by_name(const std::string &name)
{
    std::vector<int> numbers;
    inquire_groupnumbers(name, &numbers);
    const bool is_long = long_group(name);
    emit(code_file, "/* +++ OUTPUT group %s on stream %u */\n", name.c_str(), stream);
    if (numbers.size() == 1) {
        code_line("longptr=groups[%d];", numbers[0]);
        copy_present_group(false, is_long);
        return;
    }
    // j, the group number, is read by the later run tests: the copy counts with k
    open_group_scan();
    for (const auto &run : consecutive_runs(numbers)) {
        code_open("if(%s) {", run_test(run).c_str());
        code_line("longptr=groups[j];");
        copy_present_group(false, is_long);
        code_close();
    }
    close_group_scan();
}

// Each element addresses a word sortword or single parameter: its header (the word's address)
// and data go as one 32-bit word. A sortword at an address from 16384 on is left out: its
// header would read as a group's.
void word_list(const std::string &name)
{
    const char *list = name.c_str();
    emit(code_file, "/* +++ OUTPUT sortword/list %s on stream %u */\n", list, stream);
    code_line("l=(int)%s[0];", list);
    open_room("l");
    code_line("for(j=0;j<l;j++)");
    code_line("{");
    code_line("stemp=(struct wordstruct *) %s[j+1];", list);
    code_line("if(stemp && !(stemp->header & 0xc000)) {");
    code_line("*outtemp%u++ = *(int *)stemp; nout%u++; }", stream, stream);
    code_line("}");
    code_close();
}

// Each element addresses a slot of groups[]: the slot is read as the pointer it is.
void group_list(const std::string &name)
{
    const char *list = name.c_str();
    emit(code_file, "/* +++ OUTPUT sortword/list %s on stream %u */\n", list, stream);
    code_line("for(i=0;i<(int)%s[0];)", list);
    code_open("{");
    code_line("longptr=(int *) *(void **)%s[++i];", list);
    copy_present_group(true, false);
    code_close();
}

void group_subset(const std::string &group, const std::vector<std::string> &items)
{
    std::vector<int> numbers;
    inquire_groupnumbers(group, &numbers);
    const bool is_long = long_group(group);
    const int n = static_cast<int>(items.size());
    const int words = subset_words(n, is_long);
    const std::string block = "((struct " + group + "_struct *) groups[j])";
    emit(code_file, "/* +++ OUTPUT group %s subset on stream %u */\n", group.c_str(), stream);
    open_group_scan();
    for (const auto &run : consecutive_runs(numbers)) {
        code_open("if(%s && groups[j]) {", run_test(run).c_str());
        open_room(std::to_string(words));
        write_items(group, block, items, is_long);
        if (is_long) {
            code_line("shortptr[0]= (short)0x%x;", 0x8000 | n);
            code_line("shortptr[1]= j;");
        } else {
            code_line("shortptr[0]= (short)(0x%x | j);", 0x4000 | (n << 8));
        }
        advance(words);
        code_close();
        code_close();
    }
    close_group_scan();
}

// Every present group of the list gives one block of the selected items, laid out as for a
// group's subset, with the element's own group number.
void group_list_subset(const std::string &list, const std::vector<std::string> &items)
{
    std::string group;
    int code = -1;
    inquire_list(list, &group, &code);
    const bool is_long = long_group(group);
    const int n = static_cast<int>(items.size());
    const int words = subset_words(n, is_long);
    const std::string block = "((struct " + group + "_struct *) longptr)";
    emit(code_file, "/* +++ OUTPUT group-list %s subset on stream %u */\n", list.c_str(), stream);
    code_line("for(i=0;i<(int)%s[0];)", list.c_str());
    code_open("{");
    code_line("longptr=(int *) *(void **)%s[++i];", list.c_str());
    code_open("if(longptr) {");
    open_room(std::to_string(words));
    write_items(group, block, items, is_long);
    if (is_long) {
        code_line("shortptr[0]= (short)0x%x;", 0x8000 | n);
        code_line("shortptr[1]= %s->group;", block.c_str());
    } else {
        code_line("shortptr[0]= (short)(0x%x | %s->group);", 0x4000 | (n << 8), block.c_str());
    }
    advance(words);
    code_close();
    code_close();
    code_close();
}

// The value text and validity test of one word of a new group, or false for a word that is
// not written (long, float and long long sortwords).
bool new_group_word(const std::string &word, std::string *test, std::string *value)
{
    std::size_t dot = word.find('.');
    if (word[0] == '$' && dot != std::string::npos) {
        const std::string d = "_" + word.substr(1, dot - 1);
        *test = d + " && *" + d;
        *value = "(*" + d + ")->" + word.substr(dot + 1);
        return true;
    }
    Variable v;
    if (!inquire_variable(word, &v) || (v.type != KIND_SINGLE && v.type != KIND_WORD))
        return false;
    *test = word;
    *value = "(short) " + word + "->data";
    return true;
}

} // namespace

void do_output_start(int k)
{
    emit(code_file, "/* +++ OUTPUT starting on stream %d */\n", k);
    stream = static_cast<unsigned>(std::clamp(k, 1, OUTPUT_STREAMS));
    output_stream_inuse[stream - 1] = 1;
}

// The event is counted first, so that it goes whole into one block: the single parameters
// present, one 32-bit word each, and the group blocks present, by their headers.
void do_output_event()
{
    const unsigned k = stream;
    emit(code_file, "/* +++ OUTPUT EVENT on stream %u */\n", k);
    code_open("if(!outevent%u) {", k);
    code_line("m=0;");
    code_line("nloop1=simples_found[0];");
    code_line("i=1;");
    code_open("while(i<=nloop1) {");
    code_line("if(simples[simples_found[i++]]) m++;");
    code_close();
    code_line("nloop2=groups_found[0];");
    code_line("i=1;");
    code_open("while(i<=nloop2) {");
    code_line("j=groups_found[i++];");
    code_line("stemp=(struct wordstruct *)groups[j];");
    code_open("if(stemp) {");
    code_line("if(j>255)");
    code_line(" m+=(((stemp->header & 0x3fff)+3) >>1);");
    code_line("else");
    code_line(" m+=((((stemp->header >> 8) & 0x3f) >>1)+1);");
    code_close();
    code_close();
    open_room("m");
    code_line("i=1;");
    code_open("while(i<=nloop1) {");
    code_line("longptr=simples[simples_found[i++]];");
    code_line("if(longptr) { *outtemp%u++ = *longptr; nout%u++; }", k, k);
    code_close();
    code_line("i=1;");
    code_open("while(i<=nloop2) {");
    code_line("j=groups_found[i++];");
    code_line("longptr=groups[j];");
    code_open("if(longptr) {");
    code_line("stemp=(struct wordstruct *)longptr;");
    code_line("if(j>255)");
    code_line(" l=(((stemp->header & 0x3fff)+3) >>1);");
    code_line("else");
    code_line(" l=((((stemp->header >> 8) & 0x3f) >>1)+1);");
    code_open("for(k=0;k<l;k++) {");
    code_line("*outtemp%u++ = *longptr++;", k);
    code_line("nout%u++;", k);
    code_close();
    code_close();
    code_close();
    code_close();
    code_line("outevent%u++;", k);
    code_close();
    output_stream_event[k - 1] = 1;
}

void do_output_param(const std::string &name, int type)
{
    if (type == 1) {
        group_by_name(name);
        return;
    }
    std::string group;
    int code = -1;
    inquire_list(name, &group, &code);
    if (!group.empty())
        group_list(name);
    else if (code != LIST_ITEMS)
        word_list(name);
    else
        emit(code_file, "/* +++ OUTPUT itemptr-list %s on stream %u: nothing written */\n", name.c_str(), stream);
}

void do_output_group(const std::string &name, int type, const std::vector<std::string> &items)
{
    if (type == 1)
        group_subset(name, items);
    else
        group_list_subset(name, items);
}

// The group's number comes from the expression at run time; a number outside 0 to 1023 writes
// no block.
void do_output_variable_group(const char *expr, const std::vector<std::string> &words)
{
    emit(code_file, "/* +++ OUTPUT new group %s sortword-list on stream %u */\n", expr, stream);
    code_line("%s_%u;", expr, expr_defines_count);
    std::vector<std::pair<std::string, std::string>> written;
    for (const std::string &word : words) {
        std::string test, value;
        if (new_group_word(word, &test, &value))
            written.emplace_back(test, value);
    }
    const int n = static_cast<int>(written.size());
    code_line("if(%s>=0 && %s<=1023 && outtemp%u+%d >= outend%u) event_output_swap%u();", expr, expr, stream,
              subset_words(n, true), stream, stream);
    code_open("if(%s>=0 && %s<=1023 && outtemp%u+%d < outend%u) {", expr, expr, stream, subset_words(n, true),
              stream);
    code_line("shortptr= (short *) outtemp%u;", stream);
    code_line("if(%s>255) i=2; else i=1;", expr);
    for (const auto &[test, value] : written) {
        code_line("if(%s) { shortptr[i++] = %s; }", test.c_str(), value.c_str());
        code_line("else { shortptr[i++] = (short) 0; }");
    }
    code_open("if(%s>255) {", expr);
    code_line("if(i&1) shortptr[i]= 0;");
    code_line("shortptr[0]= (short)(0x8000 | (i-2));");
    code_line("shortptr[1]= %s;", expr);
    advance(subset_words(n, true));
    indent--;
    code_open("} else {");
    code_line("if(i&1) shortptr[i]= 0;");
    code_line("shortptr[0]= (short)(0x4000 | ((i-1) << 8) | %s);", expr);
    advance(subset_words(n, false));
    code_close();
    code_close();
    expr_defines_count++;
}

void do_output_end()
{
    emit(code_file, "\n/* +++ OUTPUT ending on stream %u */\n", stream);
}

void write_output_stream_resets()
{
    for (unsigned k = 1; k <= OUTPUT_STREAMS; k++) {
        if (!output_stream_inuse[k - 1])
            continue;
        emit(code_file, " outtemp%u=outptr%u +1;\n", k, k);
        emit(code_file, " nout%u=0;\n", k);
        if (output_stream_event[k - 1])
            emit(code_file, " outevent%u=0;\n\n", k);
    }
}

void write_output_stream_prototypes()
{
    for (unsigned k = 1; k <= OUTPUT_STREAMS; k++)
        if (output_stream_inuse[k - 1])
            emit(data_file, "int event_output_swap%u(),event_output_end%u(),event_output_truncate%u();\n", k, k, k);
}

namespace {

// Hands the block over with the event begun so far moved to the start of the next block; when
// it cannot be kept, the event is dropped instead.
void write_swap(unsigned k)
{
    emit(code_file, "event_output_swap%u()\n {\n", k);
    emit(code_file, "  int n,*saved;\n");
    emit(code_file, "  n=outtemp%u-outptr%u;\n", k, k);
    emit(code_file, "  saved=(int *)malloc(n*sizeof(int));\n");
    emit(code_file, "  if(!saved) event_output_truncate%u();\n", k);
    emit(code_file, "  else {\n");
    emit(code_file, "   memcpy(saved,outptr%u,n*sizeof(int));\n", k);
    emit(code_file, "   shortptr=(short *)outptr%u;\n", k);
    emit(code_file, "   *shortptr++ = (short)0xffff;\n");
    emit(code_file, "   *shortptr++ = 0;\n");
    emit(code_file, "   put_block(outptr%u,%u);\n", k, k);
    emit(code_file, "   blocks_output[%u]++;\n", k - 1);
    emit(code_file, "   memcpy(outptr%u,saved,n*sizeof(int));\n", k);
    emit(code_file, "   free(saved);\n");
    emit(code_file, "   outtemp%u=outptr%u+n;\n", k, k);
    emit(code_file, "   }\n");
    emit(code_file, "  return 0;\n");
    emit(code_file, " }\n\n");
}

// The event's header; the block is handed over when the room after this event would not hold
// another of its size.
void write_end(unsigned k)
{
    emit(code_file, "event_output_end%u()\n {\n", k);
    emit(code_file, " shortptr=(short *)outptr%u;\n", k);
    emit(code_file, " *shortptr++ = (short)0xffff;\n");
    emit(code_file, " *shortptr++ = ((nout%u+1)<<2);\n", k);
    emit(code_file, " if((long)outtemp%u+(nout%u<<2) >= outhwm%u)\n", k, k, k);
    emit(code_file, "   {\n");
    emit(code_file, "   shortptr = (short *)outtemp%u;\n", k);
    emit(code_file, "   *shortptr++ = (short)0xffff;\n");
    emit(code_file, "   *shortptr++ = 0;\n");
    emit(code_file, "   put_block(outtemp%u,%u);\n", k, k);
    emit(code_file, "   blocks_output[%u]++;\n", k - 1);
    emit(code_file, "   }\n");
    emit(code_file, " else\n");
    emit(code_file, "   {\n");
    emit(code_file, "     outptr%u=outtemp%u;\n", k, k);
    emit(code_file, "   }\n");
    emit(code_file, " events_output[%u]++;\n", k - 1);
    emit(code_file, " return 0;\n");
    emit(code_file, " }\n\n");
}

// Drops the event begun so far: the block ends where it began, and the event restarts empty
// in the next block.
void write_truncate(unsigned k)
{
    emit(code_file, "event_output_truncate%u()\n {\n", k);
    emit(code_file, " shortptr=(short *)outptr%u;\n", k);
    emit(code_file, " *shortptr++ = (short)0xffff;\n");
    emit(code_file, " *shortptr++ = 0;\n");
    emit(code_file, "   put_block(shortptr,%u);\n", k);
    emit(code_file, "   blocks_output[%u]++;\n", k - 1);
    emit(code_file, "   outtemp%u=outptr%u +1;\n", k, k);
    emit(code_file, "   nout%u=0;\n", k);
    emit(code_file, " return 0;\n");
    emit(code_file, " }\n\n");
}

} // namespace

void write_output_stream_functions()
{
    for (unsigned k = 1; k <= OUTPUT_STREAMS; k++) {
        if (!output_stream_inuse[k - 1])
            continue;
        write_swap(k);
        write_end(k);
        write_truncate(k);
    }
}
