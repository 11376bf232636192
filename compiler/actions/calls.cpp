// Calls out of the sort code: CALL of a sort routine and its definition, USER (the user's own
// C routines) and EXEC (the runtime's routines).
#include "actions/calls.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "actions/control.h"
#include "actions/emit.h"
#include "actions/expressions.h"
#include "semantics/data.h"
#include "semantics/formats.h"
#include "semantics/limits.h"
#include "semantics/names.h"
#include "semantics/routines.h"
#include "semantics/spectra.h"

namespace {

bool routine_started = false;
std::vector<std::string> exec_inits;
// The routine being written and its dummies; the routines whose out table is declared.
std::string routine_name;
std::vector<std::string> routine_dummies;
std::vector<std::string> out_tables;

// Each routine leaves the pointer of every dummy in its out table when it ends: the caller's
// word is then valid or not as the routine left it, as if its commands stood in the caller.
void declare_out_table(const std::string &name)
{
    if (std::find(out_tables.begin(), out_tables.end(), name) != out_tables.end())
        return;
    out_tables.push_back(name);
    emit(data_file, "void *_routine_%s_out[%d];\n", name.c_str(), MAX_ROUTINE_ARGS);
}

std::string lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// name[_EXPRk] cut at its brackets.
void split_indexed(const std::string &text, std::string *name, std::string *index)
{
    std::size_t open = text.find('['), close = text.find(']');
    *name = text.substr(0, open);
    *index = open == std::string::npos || close == std::string::npos ? "" : text.substr(open + 1, close - open - 1);
}

// A packed item is a bit-field of its group's structure, whose address C cannot take: the
// routine gets the address of a 16-bit temporary holding the item's value instead, and what
// the routine leaves there is stored back into the item after the call (cut to its width), so
// that the routine reads and changes the item as it does a whole word. (CALL passes words by
// name only, never an item, so its arguments need none.)
struct BitfieldArg {
    std::string temporary;
    std::string item;   // the item as an lvalue
};
std::vector<BitfieldArg> bitfield_args;   // of the statement being written

bool packed_item(const std::string &group, const std::string &item)
{
    std::vector<std::string> names;
    std::vector<int> bits;
    if (!inquire_groupitems(group, &names, &bits))
        return false;
    for (std::size_t i = 0; i < names.size() && i < bits.size(); i++)
        if (names[i] == item)
            return bits[i] < 16;
    return false;
}

// The address of a group's item, or of its temporary when it is packed.
std::string item_address(const std::string &group, const std::string &item, const std::string &lvalue)
{
    if (!packed_item(group, item))
        return "&" + lvalue;
    std::string temporary = "_bitfield" + std::to_string(bitfield_args.size() + 1);
    bitfield_args.push_back({temporary, lvalue});
    return "&" + temporary;
}

// A word's address: the routine may change the word.
std::string word_address(const std::string &name)
{
    Variable v;
    inquire_variable(name, &v);
    if (v.type == KIND_GROUP_ITEM || v.type == KIND_NUMBERED_ITEM) {
        std::string group = name.substr(0, name.find_first_of("[."));
        std::string item = name.substr(name.rfind('.') + 1);
        do_valid_word_add("groups[" + std::to_string(v.ival) + "]");
        return item_address(group, item, "((struct " + group + "_struct *) groups[" + std::to_string(v.ival) + "])->" + item);
    }
    std::string text = sortword_decode(name);
    std::string group;
    if (v.type == KIND_DOLLAR_ITEM && inquire_dollarword(name.substr(0, name.find('.')), &group))
        return item_address(group, name.substr(name.find('.') + 1), text);
    return text.rfind('*', 0) == 0 ? text : "&" + text;
}

std::string map_text(const std::string &name)
{
    const gatestruct *map = inquire_gatemap(name);
    bool ellipses = map != nullptr && (map->type == GATE_ELLIPSE2D || map->type == GATE_ELLIPSE3D);
    return ellipses ? name + "_info" : name;
}

std::string arg_text(const UserArg &arg)
{
    std::string name, index;
    switch (arg.kind) {
    case ARG_WORD: return arg.constant ? arg.text : word_address(arg.text);
    case ARG_SPECTRUM: return "sp_" + arg.text;
    case ARG_GATEMAP: return map_text(arg.text);
    case ARG_ARRAY: return arg.text;
    case ARG_INDEXED_SPECTRUM: split_indexed(arg.text, &name, &index); return "sp_" + name;
    case ARG_GROUP: split_indexed(arg.text, &name, &index); return "groups[" + index + "]";
    default: return "0";
    }
}

bool has_indexed(const std::vector<UserArg> &args)
{
    for (const UserArg &arg : args)
        if (arg.kind == ARG_INDEXED_SPECTRUM || arg.kind == ARG_GROUP)
            return true;
    return false;
}

// The index of each name[expression] argument is computed and checked; out of range, the
// routine is not called.
void write_index_guards(const std::vector<UserArg> &args)
{
    unsigned n = expr_defines_count;
    for (const UserArg &arg : args) {
        if (arg.kind != ARG_INDEXED_SPECTRUM && arg.kind != ARG_GROUP)
            continue;
        std::string name, index;
        split_indexed(arg.text, &name, &index);
        const char *ix = index.c_str();
        code_line("%s_%u;", ix, n);
        int lo = 65536, hi = 0;
        if (arg.kind == ARG_INDEXED_SPECTRUM) {
            if (const spectable *s = inquire_spectrum(name))
                for (int number : s->indexnumbers) {
                    lo = std::min(lo, number);
                    hi = std::max(hi, number);
                }
            code_line("if((%s<%d) || (%s>%d))goto userend%u;", ix, lo, ix, hi, n);
            code_line("if(!(sp_%s=sp_%s_bases[%s]))goto userend%u;", name.c_str(), name.c_str(), ix, n);
            continue;
        }
        std::vector<int> numbers;
        inquire_groupnumbers(name, &numbers);
        for (int number : numbers) {
            lo = std::min(lo, number);
            hi = std::max(hi, number);
        }
        // a number outside the group's is no index of groups[] to read
        code_line("if((%s < %d) || (%s > %d))goto userend%u;", ix, lo, ix, hi, n);
    }
}

void write_arguments(const std::vector<UserArg> &args)
{
    for (std::size_t k = 0; k < args.size(); k++)
        emit(code_file, "%s%s", k ? "," : "", args[k].c_text.c_str());
}

// The call with packed items passed through their temporaries, which are stored back before
// the event may end.
void write_call_through_temporaries(const std::string &name, const std::vector<UserArg> &args)
{
    code_start("{unsigned short ");
    for (std::size_t k = 0; k < bitfield_args.size(); k++)
        emit(code_file, "%s%s=%s", k ? "," : "", bitfield_args[k].temporary.c_str(), bitfield_args[k].item.c_str());
    // the call stays "if(name(...", the form by which tarvik build names a missing routine's statement
    emit(code_file, "; int _ended=0;\n");
    code_start(" if(%s(", name.c_str());
    write_arguments(args);
    emit(code_file, ")) _ended=1;\n");
    for (const BitfieldArg &arg : bitfield_args)
        code_line(" %s=%s;", arg.item.c_str(), arg.temporary.c_str());
    code_line(" if(_ended) return(%d);}", routine_started ? 1 : 0);
}

// "if(name(args)) return(0);" and, after name[expression] arguments, the label their guards
// jump to.
void write_call(const std::string &name, const std::vector<UserArg> &args)
{
    bool indexed = has_indexed(args);
    if (indexed)
        write_index_guards(args);
    if (bitfield_args.empty()) {
        code_start("if(%s(", name.c_str());
        write_arguments(args);
        // a routine that ends the event ends its caller's too
        emit(code_file, ")) return(%d);\n", routine_started ? 1 : 0);
    } else {
        write_call_through_temporaries(name, args);
    }
    if (indexed) {
        emit(code_file, " userend%u:;\n", expr_defines_count);
        expr_defines_count++;
    }
}

std::string quoted_list(const std::vector<std::string> &texts, std::size_t from, std::size_t to)
{
    std::string list;
    for (std::size_t k = from; k < to && k < texts.size(); k++)
        list += (list.empty() ? "\"" : ",\"") + texts[k] + "\"";
    return list;
}

std::string upper(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// sym4d's initialisation: its first argument as written, four quoted, and the histogram and
// allocation spectra, named or the two it defines itself. One spectrum named alone is the
// allocation spectrum, which the runtime tells by the missing second.
std::string sym4d_init_text(const std::vector<std::string> &initargs)
{
    std::string text = initargs[0] + "," + quoted_list(initargs, 1, 5);
    if (initargs.size() >= 7)
        return text + ",sp_" + upper(initargs[5]) + ",sp_" + upper(initargs[6]);
    if (initargs.size() == 6)
        return text + ",sp_" + upper(initargs[5]);
    return text + ",sp_sym4d_hist,sp_sym4d_alloc";
}

} // namespace

bool in_routine()
{
    return routine_started;
}

const std::vector<std::string> &exec_init_names()
{
    return exec_inits;
}

void reset_calls()
{
    routine_started = false;
    exec_inits.clear();
    routine_name.clear();
    routine_dummies.clear();
    out_tables.clear();
}

void do_call(const std::string &name, const std::vector<std::string> &args)
{
    emit(code_file, "/* +++   CALL  %s */\n", name.c_str());
    declare_out_table(name);
    code_start("if(_routine_%s(", name.c_str());
    std::vector<std::string> words;
    for (std::size_t k = 0; k < args.size(); k++) {
        std::string d = sortptr_decode(args[k]);
        // a single parameter's word lies in the event, when the event has it
        Variable v;
        inquire_variable(args[k], &v);
        bool single = v.type == KIND_SINGLE;
        emit(code_file, "%s%s,%s", k ? "," : "", d.c_str(), single ? d.c_str() : (d + "_ptr").c_str());
        words.push_back(single ? "" : d);
    }
    emit(code_file, ")) return(%d);\n", routine_started ? 1 : 0);
    for (std::size_t k = 0; k < words.size(); k++)
        if (!words[k].empty())
            code_line("%s=_routine_%s_out[%u];", words[k].c_str(), name.c_str(), static_cast<unsigned>(k));
}

void do_routine(const std::string &name, const std::vector<std::string> &dummies)
{
    emit(code_file, "\n/* +++   ROUTINE %s  */\n", name.c_str());
    // declared ahead, for the calls written before it
    emit(data_file, "int _routine_%s();\n", name.c_str());
    code_start("_routine_%s(", name.c_str());
    for (std::size_t k = 0; k < dummies.size(); k++) {
        Variable v;
        inquire_variable(dummies[k], &v);
        const char *structure = v.type == KIND_LONG        ? "longstruct"
                                : v.type == KIND_FLOAT     ? "floatstruct"
                                : v.type == KIND_LONGLONG ? "longlongstruct"
                                                          : "wordstruct";
        const char *d = dummies[k].c_str();
        if (k > 0)
            emit(code_file, ",\n%*s       ", indent + 1, "");
        emit(code_file, "struct %s *%s,struct %s *%s_ptr", structure, d, structure, d);
    }
    emit(code_file, ")\n");
    indent++;
    code_line("{");
    code_line(" int i,j,k,l,m,n;");
    code_line(" float f,d;");
    code_line(" int _EXPR1,_EXPR2,_EXPR3,_EXPR4,_EXPR5,_EXPR6,_EXPR7,_EXPR8;");
    code_line(" float _floatEXPR5;");
    routine_started = true;
    routine_name = name;
    routine_dummies = dummies;
    declare_out_table(name);
}

void do_routine_end()
{
    emit(code_file, "/* +++   END statement */\n");
    for (std::size_t k = 0; k < routine_dummies.size(); k++)
        code_line("_routine_%s_out[%u]=%s;", routine_name.c_str(), static_cast<unsigned>(k),
                  routine_dummies[k].c_str());
    code_line("return(0);");
    code_line("}");
    indent--;
}

void decode_user_args(std::vector<UserArg> &args)
{
    bitfield_args.clear();
    for (UserArg &arg : args)
        arg.c_text = arg_text(arg);
}

void do_user(const std::string &name, const std::vector<UserArg> &args)
{
    emit(code_file, "/* +++   USER  %s */\n", name.c_str());
    write_call(name, args);
}

void do_exec(std::string name, const std::vector<UserArg> &args, const std::vector<std::string> &initargs)
{
    name = lower(name);
    emit(code_file, "/* +++   EXEC  %s */\n", name.c_str());
    write_call(name, args);
    if (initargs.empty() || std::find(exec_inits.begin(), exec_inits.end(), name) != exec_inits.end())
        return;
    std::string text = name == "sym4d" ? sym4d_init_text(initargs) : quoted_list(initargs, 0, initargs.size());
    exec_inits.push_back(name);
    emit(data_file, "#define EXEC_INIT_ARGS_%s %s\n", name.c_str(), text.c_str());
}
