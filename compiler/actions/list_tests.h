// The C text of LOOPIF: a loop over a list whose body runs for the elements that pass a test,
// and LOOPFAIL, which runs when none did.
#ifndef TARVIK_ACTIONS_LIST_TESTS_H
#define TARVIK_ACTIONS_LIST_TESTS_H

#include <string>

#include "actions/conditions.h"
#include "actions/list_loops.h"

void do_loopif_valid(const ListAxis &list, const std::string &newlistx);
void do_loopif_invalid(const ListAxis &list, const std::string &newlistx);
void do_loopif_compare(const ListAxis &list, const IfOperand &second, Comparison comparison,
                       const std::string &newlistx);
void do_loopif_passes(const ListAxis &list, const std::string &lo, const std::string &hi, const std::string &newlistx);
void do_loopif_fails(const ListAxis &list, const std::string &lo, const std::string &hi, const std::string &newlistx);
void do_loopif_passes_array(const ListAxis &list, const std::string &gate, const std::string &index,
                            const std::string &newlistx);
void do_loopif_fails_array(const ListAxis &list, const std::string &gate, const std::string &index,
                           const std::string &newlistx);
// A mask map, or one with no name and the constant mask.
void do_loopif_maskedby(const ListAxis &list, const GateRef &map, int mask, const std::string &newlistx);
void do_loopif_gatedby_1d(const ListAxis &list, const GateRef &map, const std::string &newlistx);
// Each operand a list, or an expression or sortword in `value`.
struct LoopOperand {
    bool is_list = false;
    ListAxis list;
    IfOperand value;
};
void do_loopif_gatedby_2d(const LoopOperand &x, const LoopOperand &y, const GateRef &map,
                          const std::string &newlistx, const std::string &newlisty);
void do_loopif_end();
void do_loopfail();
void do_loopfail_end();

#endif
