// The C text of IF tests, ELSE and the end of an IF.
#ifndef TARVIK_ACTIONS_CONDITIONS_H
#define TARVIK_ACTIONS_CONDITIONS_H

#include <string>

#include "actions/comparison.h"

// An IF operand: a sortword (0), an expression in a temporary (1), an integer (2) or a real (3)
// as written.
struct IfOperand {
    std::string text;
    int type = 0;
};

void do_if_valid(const std::string &name);
void do_if_invalid(const std::string &name);
void do_if_compare(const IfOperand &a, const IfOperand &b, Comparison comparison);
// The grammar's comparison code 1 to 6 (EQ, NE, GE, LE, GT, LT).
void do_if_compare(const IfOperand &a, const IfOperand &b, int comptype);
void do_if_passes(const IfOperand &a, const std::string &lo, const std::string &hi);
void do_if_fails(const IfOperand &a, const std::string &lo, const std::string &hi);
void do_if_passes_array(const IfOperand &a, const std::string &gate, const std::string &index);
void do_if_fails_array(const IfOperand &a, const std::string &gate, const std::string &index);
// A mask map, or "" with the constant mask.
void do_if_maskedby(const IfOperand &a, const std::string &map, int mask);
// A map, or a member of an array list of maps written "LIST[_EXPR3]".
void do_if_gatedby_1d(const IfOperand &a, const std::string &gate);
void do_if_gatedby_2d(const IfOperand &x, const IfOperand &y, const std::string &gate);
void do_else();
void do_if_end();

#endif
