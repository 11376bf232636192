// What the command grammar calls: the frame of statements, blocks and bodies, the state of
// the IF and LOOPIF levels, assignments and spectrum updates.
#ifndef TARVIK_PARSE_PARSE_H
#define TARVIK_PARSE_PARSE_H

// True while C text is written: no error so far, and not inside a construct whose code is not
// generated yet (IF and LOOPIF bodies).
bool writing_code();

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
void body_start();
void body_end();
void block_start();
void block_end();
void endevent_statement();
void label_statement(int name_index);
// A LABEL or the end of a DOLOOP makes the statements after an ENDEVENT reachable again.
void statement_reachable();
// CREATELIST list FROM group, or FROM two or more words: the list is entered in the tables;
// its code is not generated yet.
void createlist_start(int name_index);
void createlist_member(int name_index);
void createlist_end();

// Assignments: lhs = expression.
void assign_target(int ref);
void assign_array_target(int name_index);
void assign_array_target_end();
void assign_end();

// Spectrum updates: the spectrum, then each channel, the optional index and the SET value.
enum UpdateKind { UPDATE_INC = 1, UPDATE_DEC = 0, UPDATE_SET = 2, UPDATE_INCBITS = 3 };
void spec_update_start(int name_index);
void channel_expr_start(int dimension);
void channel_expr_end(int dimension);
void channel_list(int dimension, int dollar_index, int list_ref);
void index_dollar(int dollar_index);
void index_expr_start();
void index_expr_end();
void set_value_start();
void set_value_end();
// The INCBITS offset is checked on its own line, before the index is read.
void incbits_offset(int offset);
void spec_update_end(int kind, int offset);

// IF: the operands, the gate and the test, ELSE and the end.
void if_start();
void if_first_word(int ref);
void if_first_expr_start();
void if_second_word(int ref);
void if_second_expr_start();
void if_second_integer(int value);
void if_second_real(int kept_index);
void if_limit_start(int temporary);
void if_expr_end();
void if_gate_map(int name_index, int usage_type);
void if_gate_arraylist(int name_index, int usage_type);
void if_index_gate(int name_index);
void if_valid(int valid);
void if_compare(int comptype);
void if_masked(int mask, int map_index);
void if_limits(int passes);
void if_gate_array(int passes);
void if_gated(int dimensions);
void if_else();
void if_end();
// LOOPIF: the list or expression looped over, the second operand of a 2-D test, the test,
// the new lists, the end of the body with or without LOOPFAIL, and the end.
enum LoopTestKind {
    LT_VALID, LT_INVALID, LT_COMPARE, LT_PASSES, LT_FAILS, LT_PASSES_ARRAY, LT_FAILS_ARRAY, LT_MASK,
    LT_MASK_MAP, LT_GATED_1D, LT_GATED_2D
};
void loopif_start();
void loopif_list(int dollar_index, int ref);
void loopif_second(int dollar_index, int ref);
void loopif_expr_first();
void loopif_second_expr();
void loopif_open_frame();
void loopif_word_frame();
void loopif_test(int needs_item);
void loopif_valid_test();
void loopif_newlist(int x_or_y, int name_index);
void loopif_generate(int kind, int value);
void loopif_body_end(int with_fail);
void loopif_fail_end();
void loopif_end();

#endif
