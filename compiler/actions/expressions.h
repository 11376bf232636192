// The C text of expressions, the temporaries that carry their results to the statement
// generators, and the validity frame that runs a statement only when its data words are there.
#ifndef TARVIK_ACTIONS_EXPRESSIONS_H
#define TARVIK_ACTIONS_EXPRESSIONS_H

#include <string>
#include <string_view>
#include <vector>

// Operators and functions, written where the parser meets them.
void do_open();
void do_close();
void do_unary_minus();
// A binary operator by its token: + - * / MOD & IOR XOR.
void do_binary_operator(std::string_view op);
void do_shift(int direction, int n);   // 0 left, 1 right
void do_comma();
// A named function: "sqrt", "abs", "nbit", "pow" and the like.
void do_function(const char *cname);

// An operand by its kind (see semantics/names.h); constants carry their value.
void do_operand(int kind, const std::string &name, int ivalue = 0, float fvalue = 0.0f);
// The group number of a $-name that the statement's own list loop binds: the loop sets it for
// each element, so it is no validity word of the statement.
void do_loop_dollar_operand(const std::string &name);
void do_join(const std::string &a, const std::string &b);
void do_number(const std::string &list);
void do_nwords(const std::string &dollarname, int group);
void do_timestampof(const std::string &word);

// One index of a value-array element: an integer (name empty) or a name with its kind.
struct ArrayIndex {
    std::string name;
    int value = 0;
};
// The axes of a value array: base and range of each index.
struct ArrayAxes {
    int bases[3] = {0, 0, 0};
    int ranges[3] = {0, 0, 0};
};
std::string lookup_text(const std::string &array, const std::vector<ArrayIndex> &indices,
                        const ArrayAxes &axes);
void do_lookup(const std::string &array, const std::vector<ArrayIndex> &indices,
               const ArrayAxes &axes);
void do_expr_lookup(const std::string &array, const std::vector<ArrayIndex> &indices,
                    const ArrayAxes &axes);

// An assignment to a sortword, group item or $-name item.
void do_expr(const std::string &target);
void do_expr_end();
// "#define _EXPRn_s _EXPRn = ", the expression, and the end of its line.
void do_internal_expr(const char *name);
void do_internal_expr_end();

void do_expr_valid_start();
void do_expr_valid_end();
void do_expr_valid_endblock();
void do_valid_word_add(const std::string &word);
void do_rangecheck_add(const std::string &name, int min, int max);
// Open validity frames; the condition of the innermost one as do_expr_valid_end writes it.
int valid_frames_open();
// Drops the frames above the first `keep`, writing nothing (after a statement failed to parse).
void discard_valid_frames(int keep);
std::string valid_condition();

// The value text and the pointer text of a name; sortword_decode adds its validity words.
std::string sortword_decode(const std::string &name);
std::string sortptr_decode(const std::string &name);

// Clears the frame state at the start of a run.
void reset_expressions();

#endif
