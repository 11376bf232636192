// The parse layer's public face: what the grammar's actions call, section by section. Nothing
// here is state; the layer keeps its own in parse_context.h, which only parse/ includes.
#ifndef TARVIK_PARSE_PARSE_H
#define TARVIK_PARSE_PARSE_H

#include "actions/comparison.h"

// The parser's fixed messages, with the stack overflow worded as the diagnostics expect.
const char *parser_message(const char *text);
// The grammar name of a token code, as syntax errors print it (defined with the grammar).
const char *token_name(int token);

// The run's hooks, in the order in which they fire (sections.cpp).
void parse_start();
void parser_version_trace();
void formats_start();
void formats_end();
void data_end();
void spectra_end();
void autogain_start();
void autogain_declarations_end();
void autogain_commands_end();
void commands_start();
void main_commands_end();
void routines_end();
void commands_end();
void runfiles_end();
void end_of_program();

// Numbers: a real's value from its token text, kept by index like an integer's (data.cpp).
int number_from_integer(int value);
int number_from_real(int text_index);
double number_value(int index);

// Range lists of group numbers and spectrum indices (formats.cpp).
constexpr int GROUP_RANGE_MAX = 1023;
constexpr int SPECTRUM_INDEX_MAX = 4095;
void range_start(int min, int max);
void range_add(int value);
void range_add_span(int first, int last);
void range_end();

// *FORMATS (formats.cpp)
void reset_format_state();
void single_parameter(int name, int address);
void add_item(int name, int bits);
void end_group(int name);

// *TRIGGERS (triggers.cpp)
void trigger_start(int number);
void trigger_word(int name);
void trigger_end();

// *DATA sortwords (data.cpp)
void start_sortwords(int type);
void set_initial(int has_initial, int value);
void set_address(int address);
void data_sortword(int name);
void data_float(int name, int has_initial, int number);

// *DATA gates, arrays and gains (data.cpp)
void clear_limits();
void push_limits(int low, int high);
void gatemap1d_start(int name);
void gate1d(int low, int high);
void gatemap1d_end();
void gatemap2d_start(int name);
void gate2d_point(int x, int y);
void gate2d_end();
void gatemap2d_end();
void maskmap_start(int name);
void mask_word(int value);
void maskmap_end();
void ellipses_start(int name, int dimensions);
void ellipse_value(int value);
void ellipse_end();
void ellipses_end();
void valuearray_start(int name, int save);
void valuearray_integer(int value);
void valuearray_real(int number);
void valuearray_end();
void gatearray_start(int name);
void gatearray_element(int group, int low, int high);
void gatearray_end();
// The calibration a, b, c (numbers by index) of the gain word or gain array element that follows.
void gain_parameters(int a, int b, int c);
void gainword(int name);
void gainarray_start(int name);
void gainarray_element(int group);
void gainarray_end();
void arraylist_start(int name);
void arraylist_member(int name);
void arraylist_end();

// *SPECTRA (spectra.cpp)
// The shape: its type and the sizes of y and z (SAME_AS_X: as many channels as x, 0: no such
// axis) come first; a size of y written after the type's own; the size of x last.
constexpr int SAME_AS_X = -1;
void spectrum_axes(int spectype, int y, int z);
void spectrum_y(int y);
void spectrum_shape(int x);
void spectrum_define(int name, int has_range, int precision, int disc);

// *AUTOGAIN declarations (autogain.cpp)
void autogain_sample(int size);
void autogain_peakarea(int number);
void autogain_deviation(int number);
void autogain_voverc(int number);
void autogain_init_start(int gainarray, int spectrum, int c1, int c2, int c3, int c4);
void autogain_peak(int group, int p1, int p2, int p3, int p4);
void autogain_init_end();
void autogain_copygain(int src, int s1, int s2, int dst, int d1, int d2, int angles, int deltas);
void autogain_createlist(int list, int group);

// *RUNFILES (runfiles.cpp)
void runfile_list_start(int name, int is_pattern);
void runfile_list_add(char separator, int name, int is_pattern);
void runfile_tape(int volume, int file, int first, int last);
void runfile_tape_list(int volume);
// A tape entry: one file with its blocks when file is a name, else the list just read.
void runfile_entry(int volume, int file);
// A disc file with the block numbers just read, or a pattern of disc files.
void runfile_disc(int text);
void runfile_disc_pattern(int text);
void set_block_numbers(int first, int last);

// The frame of the statements of *COMMANDS and of the autogain commands (statements.cpp).
// A fresh command state, and the expression numbering of a new run with it.
void commands_reset();
// A fresh command state that keeps the expression numbering: the *COMMANDS section after the
// autogain commands.
void command_levels_reset();
void statement_start(int lookahead_token);
void statement_end();
void simple_statement_end();
// The end of a command of *AUTOGAIN: each starts at the outermost IF level.
void autogain_command_end();
// A statement whose parse failed was skipped to the end of its line.
void statement_recover();
// An autogain command whose parse failed: recovered, and ended as a command of *AUTOGAIN.
void autogain_command_recover();
void body_start();
void body_end();
void block_start();
void block_end();
void endevent_statement();

// List statements (lists.cpp). The names a statement lists are collected first: words, group
// items, $-names, ORDER's words; each list's first name starts it afresh.
void list_word(int name_index, int first);
void list_item(int name_index, int first);
void list_dollar(int dollar_index, int first);
void order_word(int name_index, int first);
// CREATELIST list FROM group[range], FROM words (one name: a group or a list), FROM items.
void createlist_start(int name_index);
void createlist_group(int group_index);
void createlist_words();
void createlist_items();
void copylist_statement(int from, int to);
// EXTRACT and LOOPEXTRACT: `order` is 1 ORDERED, -1 REVERSED, 0 none, or EXTRACT_DOLLARS for
// a list of $-names.
constexpr int EXTRACT_DOLLARS = 2;
void extract_statement(int list_index, int order);
void loopextract_header(int list_index, int order);
void loopextract_body_start();
void loopextract_end();
// GROUPFILTER: the validity frame of the limits opens before them; `keep` 1 KEEP, 0 REJECT.
void groupfilter_gate_start();
void groupfilter_statement(int list_index, int fixedlen, int varlen, int item, int keep);
void order_statement(int direction);
// INVALIDATE group[n] (n -1 when not written) and INVALIDATE $name.
void invalidate_statement(int name_index, int number);
void invalidate_dollar(int dollar_index);

// OUTPUT (output.cpp): the stream, then EVENT or the names; a NAME(items) subset; a new group
// GROUP expr (words).
void output_start(int stream);
void output_event();
void output_name(int name_index);
void output_subset_start(int name_index);
void output_subset_item(int name_index);
void output_subset_end();
void output_newgroup_start();
void output_newgroup_expr_end();
void output_newgroup_word(int ref);
void output_newgroup_end();
void output_end();

// Assignments: lhs = expression (statements.cpp).
void assign_target(int ref);
void assign_array_target(int name_index);
void assign_array_target_end();
void assign_end();

// Spectrum updates: the spectrum, then each channel, the optional index and the SET value
// (updates.cpp).
enum UpdateKind { UPDATE_INC = 1, UPDATE_DEC = 0, UPDATE_SET = 2, UPDATE_INCBITS = 3 };
void spec_update_start(int name_index);
void channel_expr_start(int dimension);
void channel_expr_end(int dimension);
void channel_list(int dimension, int dollar_index, int list_ref);
void index_dollar(int dollar_index);
void index_expr_start();
void index_expr_end();
void set_value_start();
// The end of the SET value and of the SET statement.
void set_update_end();
// The INCBITS offset is checked on its own line, before the index is read.
void incbits_offset(int offset);
void spec_update_end(int kind, int offset);

// IF: the operands, the gate and the test, ELSE and the end (conditions.cpp).
void if_start();
void if_first_word(int ref);
void if_first_expr_start();
void if_second_word(int ref);
void if_second_expr_start();
void if_second_integer(int value);
void if_second_real(int kept_index);
// The limits of PASSES and FAILS: the low one is read into _EXPR3, the high one into _EXPR4.
void if_limit_start();
void if_high_limit_start();
void if_expr_end();
void if_gate_map(int name_index, int usage_type);
// A member of an array list of maps, after its index expression (_EXPR3).
void if_gate_arraylist(int name_index, int usage_type);
void if_index_gate(int name_index);
void if_valid(int valid);
// The comparison as the grammar carries it: a Comparison's value.
void if_compare(int comparison);
void if_masked(int mask);
void if_masked_by_map(int name_index);
void if_limits(int passes);
void if_gate_array(int passes);
void if_gated(int dimensions);
void if_else();
void if_end();

// LOOPIF: the list or expression looped over, the second operand of a 2-D test, the test,
// the new lists, the end of the body with or without LOOPFAIL, and the end (loops.cpp).
enum LoopTestKind {
    LT_VALID, LT_INVALID, LT_COMPARE, LT_PASSES, LT_FAILS, LT_PASSES_ARRAY, LT_FAILS_ARRAY, LT_MASK,
    LT_MASK_MAP, LT_GATED_1D, LT_GATED_2D
};
void loopif_start();
void loopif_list(int dollar_index, int ref);
void loopif_second(int dollar_index, int ref);
void loopif_expr_first();
void loopif_second_expr();
// VALID and INVALID of the list.
void loopif_valid(int valid);
// A test of the values: checked, and the validity frame opened before its operands.
void loopif_test_start();
void loopif_newlist(int x_or_y, int name_index);
// The end of a test whose operands were read: `value` is the mask of LT_MASK, the
// Comparison's value of LT_COMPARE.
void loopif_generate(int kind, int value);
// The end of a test with no operands before: checked, then generated.
void loopif_test_end(int kind, int value);
void loopif_masked_by_map(int name_index);
// A 2-D test of the list and a second list or sortword.
void loopif_words_gated();
void loopif_body_end(int with_fail);
void loopif_fail_end();
void loopif_end();

// DOLOOP: the loop variable's name, or -1 for the default variable LOOP; the bounds in order
// (from, to, step), each an integer or a sortword's name; the end of the header and of the
// body (doloop.cpp).
void doloop_variable(int name_index);
void doloop_integer_bound(int value);
void doloop_word_bound(int name_index);
void doloop_header_end();
void doloop_end();

// Control statements (control.cpp): PAUSE, GOTO, LABEL; SELECT on one value or two, its
// cases and NOMATCH.
void pause_statement();
void goto_statement(int name_index);
void label_statement(int name_index);
void select_start();
void select_y_start();
void select_header_end(int dimensions);
void select_case(int x, int y);
void select_nomatch();
void select_case_end();
void select_end();

// CALL and ROUTINE ... END (routines.cpp).
void call_start(int name_index);
void call_arg(int name_index);
void call_end();
void routine_start(int name_index);
void routine_dummy(int name_index);
void routine_header_end();
void routine_end();

// USER and EXEC (user_calls.cpp): the routine, each argument, EXEC's INIT arguments, the end.
void user_start(int name_index);
void exec_start(int name_index);
void user_arg_integer(int value);
void user_arg_real(int kept_index);
// A name, group[n].item, group.item or $name.item, as a word_ref.
void user_arg_word(int ref);
void user_arg_dollar(int dollar_index);
// name[expression]: a group or an indexed spectrum and the index read into a temporary.
void user_index_start(int name_index);
void user_index_end();
void exec_init_integer(int value);
void exec_init_text(int kept_index);
void exec_init_name(int name_index);
void user_end();
// At the end of *COMMANDS: USER routines named like a word the program uses.
void check_user_routine_names();

// GAIN: the word or list, the gain object (a gain word, or a gain array indexed per word or per
// group), an array list's member chosen by an expression, the factor, the end (gain.cpp).
enum GainObjectKind { GAIN_BY_WORD, GAIN_BY_ARRAY };
void gain_start();
void gain_word(int ref);
void gain_list(int name_index);
void gain_object(int kind, int name_index);
void gain_arraylist_start(int name_index);
void gain_arraylist_end();
void gain_factor_start();
void gain_factor_end();
void gain_end();

// Expressions (expressions.cpp). A name token as the grammar hands it on: which token it was
// and the name's index.
enum WordToken { W_NAME = 1, W_GE, W_INCNAME, W_DOTNAME, W_INCDOTNAME, W_PARAMNAME, W_DOLLARITEM };
int word_ref(int token_kind, int name_index);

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

#endif
