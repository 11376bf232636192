// What the expression grammar calls: the checks of each operand and operator, and the text
// they write through the expression generator while code is being written.
#ifndef TARVIK_EXPRESSION_RULES_H
#define TARVIK_EXPRESSION_RULES_H

#include <string>

#include "semantics/names.h"

// A name token as the grammar hands it on: which token it was and the name's index.
enum WordToken { W_NAME = 1, W_GE, W_INCNAME, W_DOTNAME, W_INCDOTNAME, W_PARAMNAME, W_DOLLARITEM };
int word_ref(int token_kind, int name_index);
std::string word_text(int ref);
int word_kind(int ref);

// The expression being parsed. In a spectrum channel a parameter list may stand alone; the
// list then is the channel.
struct ExpressionState {
    bool channel = false;          // the expression is a spectrum channel
    bool argflag = false;          // an operand or function came before
    bool is_param_list_name = false;
    bool error_once = false;       // C54 reported
    ListUse list;                  // the list that stood in the channel
};
extern ExpressionState expression;
// Set by a spectrum channel just before its expression begins.
extern bool expression_channel_next;

// The checks of a name used as a word: a sortword is recorded as used, compound names checked.
bool use_word(int ref);

void expr_start();
void expr_end();

void operand_word(int ref);
void operand_dollar_item(int dollar_index);
void operand_group_of(int dollar_index);
void operand_nwords(int dollar_index);
void operand_join(int a, int b);
void operand_number(int name_index);
void operand_integer(int value);
void operand_real(int kept_index);
void operand_random(int kind);
void operand_timestampof(int ref);

// Operators: the text is one of "+", "-", "*", "/", "MOD", "&", "IOR", "XOR".
void binary_operator(const char *op);
void shift_operator(int direction, int n);
void unary_minus();
void function_open(const char *cname);
void expression_close();
void expression_comma();

// Value-array elements: an operand, or the target of an assignment.
void lookup_start(int name_index);
void lookup_index(int ref_or_integer, bool is_integer);
void lookup_end();
bool lookup_target_end();

#endif
