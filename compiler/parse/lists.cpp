// The list statements of *COMMANDS: CREATELIST, COPYLIST, EXTRACT, LOOPEXTRACT, GROUPFILTER,
// ORDER and INVALIDATE. Each checks its names through the tables and, while code is written,
// calls its generator.
#include "parse/parse_context.h"

#include "actions/expressions.h"
#include "actions/lists.h"
#include "diagnostics.h"
#include "semantics/formats.h"
#include "semantics/limits.h"
#include "semantics/names.h"
#include "semantics/routines.h"
#include "semantics/sortwords.h"

namespace {

constexpr int MAX_LIST_WORDS = 64;     // words, items and $-names of one statement
constexpr int MAX_ORDER_WORDS = 8;
constexpr int MAX_RECORD_WORDS = 16383;   // the item count of a group's header

ListStatement &statement()
{
    return parse.lists;
}

// Adds a name to the statement's list; past `max` names C68 is reported once.
void collect(const std::string &name, int first, int max)
{
    ListStatement &s = statement();
    if (first) {
        s.words.clear();
        s.overflow = false;
    }
    if (static_cast<int>(s.words.size()) >= max) {
        if (!s.overflow)
            report(Diag::C68, name.c_str(), CURRENT_LINE);
        s.overflow = true;
        return;
    }
    s.words.push_back(name);
}

// EXTRACT, LOOPEXTRACT and ORDER write into their targets through the word structure, and
// make a target valid through its own storage. A name that is no word at all was reported when
// it was declared.
bool word_targets(const std::vector<std::string> &words)
{
    bool ok = true;
    for (const std::string &word : words) {
        Variable v;
        int type = 0;
        if (inquire_sortword(word, &v) && v.type == KIND_WORD)
            continue;
        if (get_param_or_sortword(word, &type))
            report(Diag::D27, word.c_str(), statement_line());
        ok = false;
    }
    return ok;
}

struct ExtractCheck {
    bool ok = false;
    std::string list, item;
    int type = 0;
};

// The checks of EXTRACT and LOOPEXTRACT at the level whose $-names they bind.
ExtractCheck check_extract(const std::string &name, const std::vector<std::string> &words, int order)
{
    ExtractCheck c;
    if (order == EXTRACT_DOLLARS) {
        c.list = name;
        c.type = 1;
        // $-names are bound only to a list that can hold them
        c.ok = check_group_paramlist_name(name) &&
               check_dollarlist(name, words, parse.levels.scope.command_level);
        return c;
    }
    ListUse use;
    c.ok = check_paramlist_name(name, &use, statement_line());
    c.list = use.list;
    c.item = use.item;
    c.ok = check_wordlist(words) && c.ok;
    c.ok = word_targets(words) && c.ok;
    return c;
}

} // namespace

void list_word(int name_index, int first)
{
    collect(name_text(name_index), first, MAX_LIST_WORDS);
}

void list_item(int name_index, int first)
{
    collect(name_text(name_index), first, MAX_LIST_WORDS);
}

void list_dollar(int dollar_index, int first)
{
    collect(dollar_name_text(dollar_index), first, MAX_LIST_WORDS);
}

void order_word(int name_index, int first)
{
    const std::string name = name_text(name_index);
    int type = 0;
    if (!get_param_or_sortword(name, &type))
        report(Diag::C70, name.c_str(), CURRENT_LINE);
    collect(name, first, MAX_ORDER_WORDS);
}

void createlist_start(int name_index)
{
    statement() = ListStatement{name_text(name_index), {}, false, false};
}

void createlist_group(int group_index)
{
    const std::string group = name_text(group_index);
    std::vector<int> numbers = parse.range.values;
    if (check_createlist(statement().list, {group}, &numbers) != 0 || !writing_code())
        return;
    announce_call("do_createlist_'1'");
    do_createlist_group(statement().list.c_str(), group.c_str(), numbers);
}

// A list made from one list name has no group: it is a copy of a list of words, made for every
// event; a list of items or groups would not fit it.
bool from_word_list(const std::string &member)
{
    std::string group;
    int code = -1;
    if (!inquire_list(member, &group, &code))
        return false;
    if (group.empty() && (code == LIST_WORDS || code == LIST_FROM_LIST))
        return true;
    report(Diag::D28, member.c_str(), statement_line());
    return false;
}

// One name is a group, with all its numbers, or a list; two or more are words.
void createlist_words()
{
    const ListStatement &s = statement();
    std::vector<int> numbers;
    if (check_createlist(s.list, s.words, &numbers) != 0 || s.overflow)
        return;
    const bool is_list = s.words.size() == 1 && !is_group_name(s.words[0]);
    if (is_list && from_word_list(s.words[0]) && writing_code())
        do_copylist(s.words[0].c_str(), s.list.c_str());
    if (is_list || !writing_code())
        return;
    if (s.words.size() > 1) {
        announce_call("do_createlist_'0'");
        do_createlist_words(s.list.c_str(), s.words);
    } else if (s.words.size() == 1 && inquire_groupnumbers(s.words[0], &numbers)) {
        announce_call("do_createlist_'1'");
        do_createlist_group(s.list.c_str(), s.words[0].c_str(), numbers);
    }
}

void createlist_items()
{
    const ListStatement &s = statement();
    std::vector<std::string> groups, items;
    if (!check_createlist_items(s.list, s.words, &groups, &items) || s.overflow || !writing_code())
        return;
    do_createlist_itemptrs(s.list.c_str(), groups, items);
}

void copylist_statement(int from, int to)
{
    const std::string a = name_text(from), b = name_text(to);
    if (check_copylist(a, b) == 0 && writing_code())
        do_copylist(a.c_str(), b.c_str());
}

void extract_statement(int list_index, int order)
{
    const ListStatement &s = statement();
    ExtractCheck c = check_extract(name_text(list_index), s.words, order);
    if (c.ok && !s.overflow && writing_code())
        do_extract(c.list, c.item, s.words, c.type, c.type == 1 ? 0 : order);
}

// The body is one command level deeper: its $-names are bound at that level, and the loops
// are written before its brace.
void loopextract_header(int list_index, int order)
{
    CommandLevels &l = parse.levels;
    const ListStatement &s = statement();
    reset_labels(l.scope.command_level);
    l.scope.command_level++;
    LoopExtract x{name_text(list_index), s.words, order, false};
    if (!check_limit(l.scope.command_level, COMMAND_LEVELS - 1, Diag::D29, x.list, statement_line())) {
        parse.loopextracts.push_back(x);
        return;
    }
    ExtractCheck c = check_extract(x.list, x.words, x.order);
    if (c.ok && !s.overflow && writing_code()) {
        do_loopextract(c.list, c.item, x.words, c.type, c.type == 1 ? 0 : x.order);
        x.generated = true;
    }
    parse.loopextracts.push_back(x);
}

void loopextract_body_start()
{
    parse.levels.block_depth++;
}

void loopextract_end()
{
    CommandLevels &l = parse.levels;
    reset_labels(l.scope.command_level);
    reset_dollarwords(l.scope.command_level);
    if (l.scope.command_level > 0)
        l.scope.command_level--;
    l.block_depth--;
    l.endevflag = false;
    if (parse.loopextracts.empty())
        return;
    if (parse.loopextracts.back().generated && writing_code())
        do_loopextract_end();
    parse.loopextracts.pop_back();
}

void groupfilter_gate_start()
{
    statement().filter_frame = writing_code();
    if (statement().filter_frame)
        do_expr_valid_start();
}

// A record of VARLEN words is keyed by its word ITEM; the generated loops step by VARLEN, so it
// must be given, and the key must lie inside the record.
void groupfilter_statement(int list_index, int fixedlen, int varlen, int item, int keep)
{
    const std::string list = name_text(list_index);
    if (statement().filter_frame && writing_code())
        do_expr_valid_end();
    bool ok = check_group_paramlist_name(list);
    if (varlen < 1 || varlen > MAX_RECORD_WORDS) {
        report(Diag::D24, std::to_string(varlen).c_str(), PREVIOUS_LINE);
        ok = false;
    } else if (item < 0 || item >= varlen) {
        report(Diag::D25, std::to_string(item).c_str(), PREVIOUS_LINE);
        ok = false;
    }
    if (fixedlen < 0 || fixedlen > MAX_RECORD_WORDS) {
        report(Diag::D26, std::to_string(fixedlen).c_str(), PREVIOUS_LINE);
        ok = false;
    }
    if (ok && writing_code())
        do_groupfilter(list.c_str(), fixedlen, varlen, item, keep, "_EXPR3", "_EXPR4");
    if (statement().filter_frame && writing_code())
        do_expr_valid_endblock();
    else if (statement().filter_frame)
        discard_valid_frames(valid_frames_open() - 1);
    statement().filter_frame = false;
}

void order_statement(int direction)
{
    const ListStatement &s = statement();
    bool ok = check_wordlist(s.words);
    ok = word_targets(s.words) && ok;
    if (ok && !s.overflow && writing_code())
        do_order(s.words, direction);
}

void invalidate_statement(int name_index, int number)
{
    int groupno = -1;
    if (check_invalidate(name_text(name_index), number, &groupno) && writing_code())
        do_invalidate("", groupno);
}

void invalidate_dollar(int dollar_index)
{
    const std::string name = dollar_name_text(dollar_index);
    int groupno = -1;
    if (check_invalidate(name, -2, &groupno) && writing_code())
        do_invalidate(name, -1);
}
