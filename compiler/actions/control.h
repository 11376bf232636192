// Control statements of the generated program: the line bookkeeping before each command, the
// end of an event, PAUSE, jumps, SELECT, counted loops, and the calls of sort routines, the
// user's own C routines (USER) and the runtime's (EXEC).
#ifndef TARVIK_ACTIONS_CONTROL_H
#define TARVIK_ACTIONS_CONTROL_H

#include <string>
#include <vector>

// " linenumber=%d;" and, when the source file changes, the file's name ("sortfile" for the
// main input).
void do_linenumber(int line, const std::string &file);
// return(0) in the main part, return(1) in a routine: the routine's caller then returns too.
void do_endevent();
void do_pause();
void do_goto(const std::string &label);
void do_label(const std::string &label);

// A counted loop: the variable steps from the first bound towards the second by the third,
// each bound a constant (kind 0) or a sortword; do_endloop closes it.
void do_doloop(const std::string &loopvar, const std::string argptr[3], const int argtype[3]);
void do_endloop();

// SELECT on one value (y empty) or two: the temporaries hold them. Each case is closed by
// do_select_value_end, the SELECT by do_select_end.
void do_select(const std::string &exprx, const std::string &expry);
void do_select_value(int x, int y);
void do_select_nomatch();
void do_select_value_end();
void do_select_end();

// Sort routines: the CALL of one with its argument words, and its definition with its dummies.
void do_call(const std::string &name, const std::vector<std::string> &args);
void do_routine(const std::string &name, const std::vector<std::string> &dummies);
void do_routine_end();

// The kinds of USER and EXEC arguments.
enum UserArgKind {
    ARG_WORD = 0,             // a word, or a constant when `constant` is set
    ARG_SPECTRUM = 1,
    ARG_GATEMAP = 2,
    ARG_ARRAY = 3,
    ARG_INDEXED_SPECTRUM = 4, // name[expression]
    ARG_GROUP = 5,            // name[expression]
};
struct UserArg {
    std::string text;         // as written; name[_EXPRk] for the indexed kinds
    int kind = ARG_WORD;
    bool constant = false;    // an integer or a real, passed as its value
    std::string c_text;       // the C text of the argument, set by decode_user_args
};
// The C text of each argument; a word's validity joins the statement's frame, which must be
// open and not yet ended.
void decode_user_args(std::vector<UserArg> &args);
void do_user(const std::string &name, const std::vector<UserArg> &args);
void do_exec(std::string name, const std::vector<UserArg> &args, const std::vector<std::string> &initargs);

// Forgets the file last written and the routine and SELECT state, at the start of a run.
void reset_linenumber();

#endif
