// The C text of IF tests, ELSE and the end of an IF.
#ifndef TARVIK_ACTIONS_CONDITIONS_H
#define TARVIK_ACTIONS_CONDITIONS_H

#include <string>

#include "actions/comparison.h"

struct gatestruct;
struct arraylisttable;

// What an IF operand's text is: a sortword's name, the temporary of an expression, or an
// integer or real as written.
enum class OperandKind { Sortword, Expression, Integer, Real };

struct IfOperand {
    std::string text;
    OperandKind kind = OperandKind::Sortword;
};

// The map a test names, as the tables resolved it: a gate map, or a member of an array list of
// maps, chosen at run time by _EXPR3.
struct GateRef {
    std::string name;                      // the map's, or the array list's
    const gatestruct *map = nullptr;       // the map's entry
    bool member = false;                   // a member of the array list `name`
    const arraylisttable *list = nullptr;  // the array list's entry
    // The map in the C text: "LIST[_EXPR3]" for a member.
    std::string text() const { return member ? name + "[_EXPR3]" : name; }
};

void do_if_valid(const std::string &name);
void do_if_invalid(const std::string &name);
void do_if_compare(const IfOperand &a, const IfOperand &b, Comparison comparison);
void do_if_passes(const IfOperand &a, const std::string &lo, const std::string &hi);
void do_if_fails(const IfOperand &a, const std::string &lo, const std::string &hi);
void do_if_passes_array(const IfOperand &a, const std::string &gate, const std::string &index);
void do_if_fails_array(const IfOperand &a, const std::string &gate, const std::string &index);
// A mask map, or one with no name and the constant mask.
void do_if_maskedby(const IfOperand &a, const GateRef &map, int mask);
void do_if_gatedby_1d(const IfOperand &a, const GateRef &gate);
void do_if_gatedby_2d(const IfOperand &x, const IfOperand &y, const GateRef &gate);
void do_else();
void do_if_end();

#endif
