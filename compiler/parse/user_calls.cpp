// USER and EXEC: calls of the user's own C routines and of the runtime's. Both forms of each
// statement are framed alike: one validity frame around the whole statement holds the words
// of every argument and the index expressions of the name[expression] arguments, which use the
// temporaries _EXPR1 to _EXPR8 from 1 in each statement; the routine is called only when all of
// them are valid.
#include "parse/parse_context.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "actions/control.h"
#include "actions/expressions.h"
#include "diagnostics.h"
#include "parse/runtime_names.h"
#include "semantics/data.h"
#include "semantics/formats.h"
#include "semantics/routines.h"
#include "semantics/setup_files.h"
#include "semantics/sortwords.h"
#include "semantics/spectra.h"

namespace {

struct UserStatement {
    std::string name;
    bool exec = false;
    std::vector<UserArg> args;
    std::vector<std::string> initargs;
    int indexed = 0;            // name[expression] arguments so far
    bool frame = false;         // the statement's validity frame was opened
    bool ok = true;             // no argument was refused
    bool too_many = false, too_many_init = false;
    std::string index_name;     // the name before "[" of the argument being read
    int index_kind = ARG_WORD;
};
UserStatement user;
std::vector<std::string> user_names;   // the USER routines named so far, checked again at the end

// Names an EXEC routine cannot have once in lower case, as its call would not be C: C's
// keywords, what the generated program and the runtime's header name, and the C library's
// functions whose arguments are no addresses.
constexpr const char *reserved_c_names[] = {
    "auto", "break", "case", "char", "const", "continue", "default", "do", "double", "else", "enum",
    "extern", "float", "for", "goto", "if", "inline", "int", "long", "register", "restrict", "return",
    "short", "signed", "sizeof", "static", "struct", "switch", "typedef", "union", "unsigned", "void",
    "volatile", "while",
    "main", "event", "event_init", "event_exec", "sortword_init", "flush_maps", "sync_spectra_fast",
    "sync_spectra_slow", "perform_autogain", "forward", "userdir", "userid", "localdata1", "localdata2",
    "group_ptr", "stemp", "longptr", "shortptr", "swtemp", "iup", "ix", "nloop1", "nloop2", "counter_",
    "autogain_period", "specbases", "discspecbase", "discspecblocks", "specnames", "i", "j", "k", "l",
    "m", "n", "f", "d",
    "groups", "groups_addr", "simples", "simples_addr", "groups_found", "simples_found", "triggers",
    "trigger_length", "blocks_input", "events_input", "blocks_output", "events_output", "localdata",
    "current_stream", "pass_through", "spbase", "linenumber", "linenumber_file", "tsinevent",
    "outptr1", "outptr2", "outptr3", "outptr4", "outend1", "outend2", "outend3", "outend4", "outhwm1",
    "outhwm2", "outhwm3", "outhwm4", "setbyte", "setword", "setlong", "incbyte", "incword", "inclong",
    "decbyte", "decword", "declong", "list_length", "stats",
    "acos", "asin", "atan", "atan2", "ceil", "cos", "cosh", "exp", "fabs", "floor", "fmod", "frexp",
    "ldexp", "log", "log10", "modf", "pow", "sin", "sinh", "sqrt", "tan", "tanh", "round", "trunc",
    "abs", "labs", "atof", "atoi", "atol", "exit", "abort", "getenv", "system", "rand", "srand",
    "errno", "stdin", "stdout", "stderr",
};

// The upper-case names the C headers of the generated program define, and the prefixes of
// whole families of them.
constexpr const char *header_names[] = {
    "TRUE", "EOF", "NULL", "FILE", "BUFSIZ", "FILENAME_MAX", "FOPEN_MAX", "TMP_MAX", "SEEK_SET", "SEEK_CUR",
    "SEEK_END", "EXIT_SUCCESS", "EXIT_FAILURE", "RAND_MAX", "MB_CUR_MAX", "HUGE_VAL", "HUGE_VALF",
    "HUGE_VALL", "INFINITY", "NAN",
};
constexpr const char *header_prefixes[] = {"TVK_", "M_", "FP_", "MATH_"};

// A USER routine's name is the C name of the user's function: it must not be a name the
// program gives a variable or a spectrum's number, nor one of the headers'.
bool user_name_taken(const std::string &name)
{
    if (search_sort_names(name) || search_sortword_names(name) || runtime_header_name(name))
        return true;
    for (const char *taken : header_names)
        if (name == taken)
            return true;
    for (const char *prefix : header_prefixes)
        if (name.rfind(prefix, 0) == 0)
            return true;
    return name.rfind("SP_", 0) == 0 && search_spectrum_names(name.substr(3));
}

// The runtime's own EXEC routine, which its header declares.
constexpr const char *runtime_exec_routine = "sym4d";

// An EXEC routine's C name (or its initialisation's) that C, the generated program or the
// runtime's header has already.
bool exec_name_reserved(const std::string &c_name)
{
    for (const char *reserved : reserved_c_names)
        if (c_name == reserved)
            return true;
    return runtime_header_name(c_name);
}

void start(const std::string &name, bool exec)
{
    user = UserStatement{};
    user.name = name;
    user.exec = exec;
    user.frame = writing_code();
    if (user.frame)
        do_expr_valid_start();
}

UserArg arg_of(const std::string &text, int kind, bool constant = false)
{
    UserArg arg;
    arg.text = text;
    arg.kind = kind;
    arg.constant = constant;
    return arg;
}

void add_arg(const UserArg &arg)
{
    if (user.args.size() >= static_cast<std::size_t>(MAX_USER_ARGS)) {
        if (!user.too_many)
            report(Diag::C40, arg.text.c_str(), statement_line());
        user.too_many = true;
        return;
    }
    user.args.push_back(arg);
}

void refuse(Diag code, const std::string &word)
{
    report(code, word.c_str(), statement_line());
    user.ok = false;
}

bool is_word_kind(int kind)
{
    return (kind >= KIND_SINGLE && kind <= KIND_FLOAT) || kind == KIND_LONGLONG || kind == KIND_DOLLAR;
}

// A plain name: a spectrum, a map or an array by name, else a word.
void name_arg(const std::string &name)
{
    if (const spectable *s = inquire_spectrum(name)) {
        if (s->disc_based)
            refuse(Diag::D32, name);
        else if (s->nindexed > 0)
            refuse(Diag::C78, name);   // a family is passed one member at a time: name[index]
        add_arg(arg_of(name, ARG_SPECTRUM));
        return;
    }
    if (inquire_gatemap(name) != nullptr) {
        add_arg(arg_of(name, ARG_GATEMAP));
        return;
    }
    if (inquire_array(name) != nullptr) {
        add_arg(arg_of(name, ARG_ARRAY));
        return;
    }
    if (!generalarg_name_OK(name))
        return;
    Variable v;
    inquire_variable(name, &v);
    if (!is_word_kind(v.type))
        refuse(Diag::C70, name);
    add_arg(arg_of(name, ARG_WORD));
}

// The data of the statement are written: the argument texts, with their words in the frame.
void write_statement()
{
    bool written = user.frame && user.ok && writing_code();
    if (written) {
        decode_user_args(user.args);
        do_expr_valid_end();
        if (user.exec)
            do_exec(user.name, user.args, user.initargs);
        else
            do_user(user.name, user.args);
    }
    if (user.frame && writing_code())
        do_expr_valid_endblock();
}

std::string lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A memory spectrum for sym4d, or C4.
bool memory_spectrum(const std::string &name)
{
    const spectable *s = inquire_spectrum(name);
    if (s == nullptr || s->disc_based || s->nindexed > 0) {
        refuse(Diag::C4, name);
        return false;
    }
    return true;
}

// The histogram and allocation spectra of sym4d that the statement does not name.
void define_sym4d_spectrum(const std::string &name)
{
    if (search_spectrum_names(name))
        return;
    if (define_spectrum(name, {}, SPEC_1D, 4096, 0, 0, 32, 0))
        append_spectable_record(*inquire_spectrum(name));
}

// sym4d: five INIT arguments, then the histogram and allocation spectra, by name or its own.
void check_sym4d()
{
    std::size_t n = user.initargs.size();
    if (n < 5) {
        refuse(Diag::D35, user.name);
        return;
    }
    if (n >= 7) {
        memory_spectrum(user.initargs[5]);
        memory_spectrum(user.initargs[6]);
        return;
    }
    if (n == 6) {   // the allocation spectrum alone
        memory_spectrum(user.initargs[5]);
        return;
    }
    define_sym4d_spectrum("sym4d_hist");
    define_sym4d_spectrum("sym4d_alloc");
}

void trace_exec()
{
    std::fprintf(yyerfp, "do_exec(%s,%d,...\n", user.name.c_str(), static_cast<int>(user.args.size()));
    for (std::size_t k = 0; k < user.args.size(); k++)
        std::fprintf(yyerfp, "argptrlist[%d]=%s,...\n", static_cast<int>(k), user.args[k].text.c_str());
    for (std::size_t k = 0; k < user.args.size(); k++)
        std::fprintf(yyerfp, "argtypelist[%d]=%d,...\n", static_cast<int>(k), user.args[k].kind);
    std::fprintf(yyerfp, "ninitargs=%d\n", static_cast<int>(user.initargs.size()));
    for (std::size_t k = 0; k < user.initargs.size(); k++)
        std::fprintf(yyerfp, "initargptrlist[%d]=%s,...\n", static_cast<int>(k), user.initargs[k].c_str());
}

} // namespace

void user_start(int name_index)
{
    std::string name = name_text(name_index);
    start(name, false);
    if (user_name_taken(name))
        refuse(Diag::D37, name);
    else
        user_names.push_back(name);
}

void exec_start(int name_index)
{
    std::string name = name_text(name_index);
    store_execname(name);
    start(name, true);
    std::string c_name = lower(name);
    if (c_name != runtime_exec_routine && exec_name_reserved(c_name))
        refuse(Diag::D37, name);
}

void check_user_routine_names()
{
    // a word first used after the USER statement takes the name as well
    for (const std::string &name : user_names)
        if (search_sortword_names(name))
            report(Diag::D37, name.c_str(), NO_LINE);
    user_names.clear();
}

void user_arg_integer(int value)
{
    add_arg(arg_of(std::to_string(value), ARG_WORD, true));
}

void user_arg_real(int kept_index)
{
    // the value as C reads it, whatever the form written
    char text[32];
    std::snprintf(text, sizeof text, "%e", std::strtod(kept_text(kept_index), nullptr));
    add_arg(arg_of(text, ARG_WORD, true));
}

void user_arg_word(int ref)
{
    std::string name = word_text(ref), group, item;
    bool ok = true;
    switch (word_kind(ref)) {
    case W_PARAMNAME: ok = check_group_num_item_name(name); break;
    case W_DOTNAME: ok = check_group_item_name(name, &group, &item); break;
    case W_DOLLARITEM: ok = check_dollar_item_name(name, &group, &item); break;
    default: name_arg(name); return;
    }
    user.ok = user.ok && ok;
    add_arg(arg_of(name, ARG_WORD));
}

void user_arg_dollar(int dollar_index)
{
    std::string name = dollar_name_text(dollar_index);
    user.ok = check_dollarword(name, parse.levels.scope.command_level) && user.ok;
    add_arg(arg_of(name, ARG_WORD));
}

void user_index_start(int name_index)
{
    user.index_name = name_text(name_index);
    user.index_kind = ARG_WORD;
    if (const spectable *s = inquire_spectrum(user.index_name)) {
        user.index_kind = ARG_INDEXED_SPECTRUM;
        if (s->disc_based)
            refuse(Diag::D32, user.index_name);
        else if (s->nindexed == 0)
            refuse(Diag::C7, user.index_name);
    } else if (is_group_name(user.index_name)) {
        user.index_kind = ARG_GROUP;
    } else {
        refuse(Diag::C103, user.index_name);
    }
    user.indexed++;
    if (user.indexed == MAX_INDEXED_ARGS + 1)
        refuse(Diag::D31, user.index_name);
    if (user.frame && writing_code() && user.indexed <= MAX_INDEXED_ARGS)
        do_internal_expr(("_EXPR" + std::to_string(user.indexed)).c_str());
}

void user_index_end()
{
    if (user.frame && writing_code() && user.indexed <= MAX_INDEXED_ARGS)
        do_internal_expr_end();
    if (user.index_kind == ARG_WORD || user.indexed > MAX_INDEXED_ARGS)
        return;
    add_arg(arg_of(user.index_name + "[_EXPR" + std::to_string(user.indexed) + "]", user.index_kind));
}

void exec_init_arg(const std::string &text)
{
    if (user.initargs.size() >= static_cast<std::size_t>(MAX_USER_ARGS)) {
        if (!user.too_many_init)
            report(Diag::C40, text.c_str(), statement_line());
        user.too_many_init = true;
        return;
    }
    user.initargs.push_back(text);
}

void exec_init_integer(int value)
{
    exec_init_arg(std::to_string(value));
}

void exec_init_text(int kept_index)
{
    exec_init_arg(kept_text(kept_index));
}

void exec_init_name(int name_index)
{
    exec_init_arg(name_text(name_index));
}

void user_end()
{
    if (trace >= 1 && user.exec)
        trace_exec();
    std::string c_name = lower(user.name);
    if (user.exec && c_name == runtime_exec_routine)
        check_sym4d();
    // INIT arguments are passed to NAME_init, which must be the user's too
    else if (user.exec && !user.initargs.empty() && user.ok && exec_name_reserved(c_name + "_init"))
        refuse(Diag::D37, user.name + "_INIT");
    write_statement();
}
