// The C text of expressions, their temporaries and the validity frame.
#include "actions/expressions.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "actions/emit.h"
#include "semantics/names.h"
#include "semantics/routines.h"
#include "semantics/formats.h"

namespace {

// One range test added to a validity condition: the C text of a value and its inclusive bounds.
struct RangeCheck {
    std::string text;
    int min, max;
};

// One open validity frame. `number` names its valid_stringN() macro; every entry of `words` must
// be non-zero, and every check must hold.
struct ValidFrame {
    int number;
    std::vector<std::string> words;
    std::vector<RangeCheck> checks;
};

// The open frames, with the innermost frame last; operands add their words to that frame.
std::vector<ValidFrame> frames;
// Counts frames opened since the last reset and is never decremented, so each frame gets its own
// macro number.
int valid_defines = 0;
std::string expr_lhs;     // the target to clear when the frame's words are missing
char last_char = ' ';     // last character of expression text, to keep "- -" apart

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...)
{
    // vsnprintf truncates any text longer than 511 characters to fit the buffer.
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

// Expression text; a minus after a minus is set apart, so that C reads no decrement.
void put(const std::string &text)
{
    // Empty text writes nothing and leaves last_char as it was.
    if (text.empty())
        return;
    if (text[0] == '-' && last_char == '-')
        emit(code_file, " ");
    emit(code_file, "%s", text.c_str());
    last_char = text.back();
}

std::string without_dollar(const std::string &name)
{
    // Strips one leading '$' at most; any other name is returned unchanged.
    return !name.empty() && name[0] == '$' ? name.substr(1) : name;
}

// "group[n].item" or "group.item" cut into group and item.
void group_and_item(const std::string &name, std::string *group, std::string *item)
{
    *group = name.substr(0, name.find_first_of("[."));
    // The dot searched for is the first one at or after any ']', so "g[3].x" and "g.x" both give
    // group "g" and item "x". A name with no dot gives an empty item.
    std::size_t dot = name.find('.', name.find(']') == std::string::npos ? 0 : name.find(']'));
    *item = dot == std::string::npos ? "" : name.substr(dot + 1);
}

// A $-name is there while it is bound and its group's slot still holds the group: a group that
// INVALIDATE takes from the event after the binding leaves the slot empty.
std::string dollar_valid(const std::string &dollarname)
{
    // For example, "$a" gives "(_a && *_a)".
    std::string d = "_" + without_dollar(dollarname);
    return "(" + d + " && *" + d + ")";
}

std::string dollar_item_text(const std::string &name)
{
    std::size_t dot = name.find('.');
    // For example, "$a.x" gives "(*_a)->x".
    return format("(*_%s)->%s", without_dollar(name.substr(0, dot)).c_str(),
                  name.substr(dot + 1).c_str());
}

std::string group_item_text(const std::string &name, int number)
{
    std::string group, item;
    group_and_item(name, &group, &item);
    // For name "g.x" and number 5 this gives "((int) ((struct g_struct *) groups[5])->x)".
    return format("((int) ((struct %s_struct *) groups[%d])->%s)", group.c_str(), number,
                  item.c_str());
}

bool is_data_kind(int kind)
{
    // These kinds are words reached through a pointer with a ->data field.
    return (kind >= KIND_SINGLE && kind <= KIND_FLOAT) || kind == KIND_LONGLONG;
}

// "name-base", written so that a negative base gives no "--".
std::string minus_base(const std::string &value, int base)
{
    // For example, ("x", 3) gives "x-3" and ("x", -2) gives "x+2".
    return base < 0 ? format("%s+%d", value.c_str(), -base) : format("%s-%d", value.c_str(), base);
}

std::string index_value(const ArrayIndex &index)
{
    // A literal index is written as its number. A named index is decoded, which also adds its
    // validity word to the open frame.
    return index.name.empty() ? format("%d", index.value) : sortword_decode(index.name);
}

std::string lookup_2d(const std::string &array, const std::vector<ArrayIndex> &ix, const ArrayAxes &axes)
{
    // The row width is bases[1]+ranges[1], and no base is subtracted from either index. With
    // literal indices 2 and 5 and a width of 10, this gives "a[(2*10)+5]". Any named index puts an
    // int cast around the index.
    int width = axes.bases[1] + axes.ranges[1];
    bool named = !ix[0].name.empty() || !ix[1].name.empty();
    std::string x = index_value(ix[0]), y = index_value(ix[1]);
    std::string body = format("(%s*%d)+%s", x.c_str(), width, y.c_str());
    return named ? format("%s[(int)(%s)]", array.c_str(), body.c_str())
                 : format("%s[%s]", array.c_str(), body.c_str());
}

std::string lookup_3d(const std::string &array, const std::vector<ArrayIndex> &ix, const ArrayAxes &axes)
{
    // Each axis's base is subtracted here. With bases (1,2,3), ranges (r,5,6) and literal indices
    // (3,4,5), the result is (2*30)+(2*6)+2.
    int plane = axes.ranges[1] * axes.ranges[2], row = axes.ranges[2];
    auto term = [&](int d, int scale) {
        if (ix[d].name.empty())
            return format("(%d*%d)", ix[d].value - axes.bases[d], scale);
        return format("((%s)*%d)", minus_base(sortword_decode(ix[d].name), axes.bases[d]).c_str(), scale);
    };
    std::string body = term(0, plane) + "+" + term(1, row) + "+";
    body += ix[2].name.empty() ? format("%d", ix[2].value - axes.bases[2])
                               : minus_base(sortword_decode(ix[2].name), axes.bases[2]);
    bool named = !ix[0].name.empty() || !ix[1].name.empty() || !ix[2].name.empty();
    return named ? format("%s[(int)(%s)]", array.c_str(), body.c_str())
                 : format("%s[%s]", array.c_str(), body.c_str());
}

void write_sortword_target(const std::string &target, const Variable &v)
{
    const char *name = target.c_str();
    // A dummy argument's word comes from the caller through name_ptr, so the assignment is
    // guarded.
    if (search_dummy_arg_names(target)) {
        // the caller's word; a single parameter the event lacks has none
        code_line("%s=%s_ptr;", name, name);
        code_start("if(%s) %s->data=", name, name);
        expr_lhs = format("else { %s = 0; }", name);
        return;
    }
    // A negative address means the word is reached through name_addr. Otherwise the word is taken
    // from simples[address], cast to the structure of its kind.
    if (v.address < 0)
        code_line("%s=%s_addr;", name, name);
    else if (v.type == KIND_LONGLONG)
        code_line("%s=(struct longlongstruct *)simples[%u];", name, v.address);
    else if (v.type == KIND_LONG)
        code_line("%s=(struct longstruct *)simples[%u];", name, v.address);
    else if (v.type == KIND_FLOAT)
        code_line("%s=(struct floatstruct *)simples[%u];", name, v.address);
    else
        code_line("%s=(struct wordstruct *)simples[%u];", name, v.address);
    if (v.type == KIND_SINGLE) {
        // A single parameter's word lies in the event, and there is none when the event lacks
        // the parameter: the value is not kept and the word stays invalid, as an absent group's
        // item does.
        code_start("if(%s) %s->data=", name, name);
    } else {
        code_start("%s->data=", name);
    }
    // expr_lhs is the else line that do_expr_valid_endblock writes once the validity block closes.
    expr_lhs = format("else { %s = 0; }", name);
}

} // namespace

void reset_expressions()
{
    // Clears all expression state, so frame numbers and the minus spacing start over.
    frames.clear();
    valid_defines = 0;
    expr_lhs.clear();
    last_char = ' ';
}

void do_open() { put("("); }
void do_close() { put(")"); }
void do_unary_minus() { put("-"); }
// Direction 0 shifts left; any other value shifts right.
void do_shift(int direction, int n) { put(format(direction == 0 ? "<< %d" : ">> %d", n)); }

void do_binary_operator(std::string_view op)
{
    // The language's binary operators and their C text.
    static constexpr std::pair<std::string_view, const char *> c_text[] = {
        {"+", "+"}, {"-", "-"}, {"*", "*"}, {"/", "/"}, {"MOD", " % "}, {"&", "&"}, {"IOR", "|"}, {"XOR", "^"},
    };
    // An operator missing from the table writes nothing.
    for (const auto &[token, text] : c_text)
        if (token == op) {
            put(text);
            return;
        }
}
void do_comma() { put(","); }
void do_function(const char *cname) { put(cname); }

void do_operand(int kind, const std::string &name, int ivalue, float fvalue)
{
    switch (kind) {
    case KIND_INTEGER: put(format("%d", ivalue)); return;
    case KIND_REAL: put(format("%e", static_cast<double>(fvalue))); return;
    case KIND_IRANDOM: put("TVK_irandom()"); return;
    case KIND_RANDOM: put("((float)TVK_random())"); return;
    // A list used as an operand is written as 0.
    case KIND_LIST: put("0"); return;
    case KIND_DOLLAR:
        do_loop_dollar_operand(name);
        do_valid_word_add(dollar_valid(name));
        return;
    case KIND_GROUP_ITEM:
    case KIND_NUMBERED_ITEM:
        put(group_item_text(name, ivalue));
        do_valid_word_add(format("groups[%d]", ivalue));
        return;
    case KIND_DOLLAR_ITEM:
        put(dollar_item_text(name));
        do_valid_word_add(dollar_valid(name.substr(0, name.find('.'))));
        return;
    default:
        // A kind that is neither listed above nor a data kind writes nothing and adds no word.
        if (is_data_kind(kind)) {
            put(name + "->data");
            do_valid_word_add(name);
        }
    }
}

void do_loop_dollar_operand(const std::string &name)
{
    put(format("(*_%s)->group", without_dollar(name).c_str()));
}

void do_join(const std::string &a, const std::string &b)
{
    // Word a fills the high 16 bits and word b, cast to unsigned short, fills the low 16.
    put("((" + sortword_decode(a) + " <<16) | (unsigned short)" + sortword_decode(b) + ")");
}

void do_number(const std::string &list)
{
    put(format("list_length(%s)", list.c_str()));
}

void do_nwords(const std::string &dollarname, int group)
{
    // Without a $-name, the count is read from the numbered group, and no validity word is added.
    if (dollarname.empty()) {
        put(format("groups[%d].itemcount\n", group));
        return;
    }
    put(format("(*_%s)->itemcount", without_dollar(dollarname).c_str()));
    do_valid_word_add(dollar_valid(dollarname));
}

void do_timestampof(const std::string &word)
{
    Variable v;
    inquire_variable(word, &v);
    std::string group, item, t;
    // For a group item the index is the variable's address. For a $-item the index puts the item's
    // position (its first match in the group, or -1 when there is none) above the bound group's
    // number, shifted left by 8. For example, position 2 with $a gives (2 << 8 | (*_a)->group).
    if (v.type == KIND_NUMBERED_ITEM || v.type == KIND_GROUP_ITEM) {
        t = format("%d", v.address);
    } else if (v.type == KIND_DOLLAR_ITEM) {
        std::size_t dot = word.find('.');
        std::string groupname;
        inquire_dollarword(word.substr(0, dot), &groupname);
        std::vector<std::string> names;
        std::vector<int> bits;
        inquire_groupitems(groupname, &names, &bits);
        int p = -1;
        for (std::size_t i = 0; i < names.size(); i++)
            if (names[i] == word.substr(dot + 1) && p < 0)
                p = static_cast<int>(i);
        t = format("(%d << 8 | (*_%s)->group)", p, without_dollar(word.substr(0, dot)).c_str());
        do_valid_word_add(dollar_valid(word.substr(0, dot)));   // ahead of the index that reads it
    } else {
        std::printf("Sortword_decode: Invalid type %d <%s>\n", v.type, word.c_str());
        return;
    }
    std::string text = "TSInEvent[" + t + "]";
    put(text);
    // The timestamp itself becomes a validity word, so a zero timestamp fails the condition.
    do_valid_word_add(text);
}

std::string lookup_text(const std::string &array, const std::vector<ArrayIndex> &indices,
                        const ArrayAxes &axes)
{
    // Beyond three indices only the first three are used; with no indices the array name is
    // returned alone.
    if (indices.size() >= 3)
        return lookup_3d(array, indices, axes);
    if (indices.size() == 2)
        return lookup_2d(array, indices, axes);
    if (indices.size() == 1)
        return format("%s[%s]", array.c_str(), index_value(indices[0]).c_str());
    return array;
}

void do_lookup(const std::string &array, const std::vector<ArrayIndex> &indices, const ArrayAxes &axes)
{
    put(lookup_text(array, indices, axes));
}

void do_expr_lookup(const std::string &array, const std::vector<ArrayIndex> &indices,
                    const ArrayAxes &axes)
{
    code_start("if(");
    // Each of up to three axes gets a test from its base (inclusive) to base+range (exclusive).
    // For example, base 0, range 10 and literal index 3 give "(3 >= 0) && (3 < 10)".
    for (std::size_t d = 0; d < indices.size() && d < 3; d++) {
        int lo = axes.bases[d], hi = axes.bases[d] + axes.ranges[d];
        if (d > 0) {
            emit(code_file, "\n");
            code_start("   && ");
        }
        if (indices[d].name.empty())
            emit(code_file, "(%d >= %d) && (%d < %d)", indices[d].value, lo, indices[d].value, hi);
        else
            emit(code_file, "(%s->data >= %d) && (%s->data < %d)", indices[d].name.c_str(), lo,
                 indices[d].name.c_str(), hi);
    }
    emit(code_file, ")\n");
    indent++;   // the statement of the if above
    code_start("%s=", lookup_text(array, indices, axes).c_str());
    indent--;
    // The line now ends in '=', so any earlier '-' no longer triggers spacing.
    last_char = '=';
}

void do_expr(const std::string &target)
{
    emit(code_file, "/* +++ Arithmetic expression %s=...  */\n", target.c_str());
    last_char = '=';
    Variable v;
    inquire_variable(target, &v);
    // The target's kind picks how it is written. Each branch leaves an expr_lhs else line that
    // clears or skips the target when the validity condition fails.
    if (v.type == KIND_NUMBERED_ITEM || v.type == KIND_GROUP_ITEM) {
        // A group pointer is only valid once taken from the event: the else branch takes it too.
        std::string group, item;
        group_and_item(target, &group, &item);
        // The group pointer is loaded from groups[], and the item is assigned only if that pointer
        // is non-null.
        code_line("%s = groups[%d];", group.c_str(), v.ival);
        code_start("if(%s) %s->%s=", group.c_str(), group.c_str(), item.c_str());
        expr_lhs = format("else { %s = groups[%d]; if(%s) %s->%s = 0; }", group.c_str(), v.ival,
                          group.c_str(), group.c_str(), item.c_str());
    } else if (v.type == KIND_DOLLAR_ITEM) {
        std::string text = dollar_item_text(target);
        std::string valid = dollar_valid(target.substr(0, target.find('.')));
        code_start("if%s %s=", valid.c_str(), text.c_str());
        expr_lhs = format("else { if%s %s = 0; }", valid.c_str(), text.c_str());
    } else {
        write_sortword_target(target, v);
    }
}

void do_expr_end()
{
    emit(code_file, ";\n");
    last_char = ' ';
}

void do_internal_expr(const char *name)
{
    emit(code_file, "/* +++   Internal expr %s  */\n", name);
    // The expression becomes a macro named NAME_count that assigns to NAME. expr_lhs is cleared,
    // so no else line follows it.
    emit(code_file, "#define %s_%u %s = ", name, expr_defines_count, name);
    last_char = ' ';
    expr_lhs.clear();
}

void do_internal_expr_end()
{
    emit(code_file, "\n");
    last_char = ' ';
}

void do_expr_valid_start()
{
    expr_lhs.clear();
    // The code line "valid_stringN() {" relies on do_expr_valid_end, which later defines
    // valid_stringN() in the data file as "if(...)", so the line expands to "if(condition) {". The
    // order of calls is therefore start, then the operands, then the end, then the endblock.
    frames.push_back({++valid_defines, {}, {}});
    code_open("valid_string%d() {", valid_defines);
}

std::string valid_condition()
{
    // With no frame open the condition is always true; a frame with no words starts from TRUE.
    // Words {a, groups[2]} with a check (x->data, 0, 9) give "if(a && groups[2] && (x->data>=0 &&
    // x->data<=9) )".
    if (frames.empty())
        return "if(TRUE)";
    const ValidFrame &frame = frames.back();
    std::string condition = "if(";
    if (frame.words.empty())
        condition += "TRUE";
    for (std::size_t i = 0; i < frame.words.size(); i++)
        condition += (i ? " && " : "") + frame.words[i];
    for (const auto &check : frame.checks)
        condition += format(" && (%s>=%d && %s<=%d) ", check.text.c_str(), check.min,
                            check.text.c_str(), check.max);
    return condition + ")";
}

void do_expr_valid_end()
{
    if (frames.empty())
        return;
    emit(data_file, "#define  valid_string%d() %s\n", frames.back().number, valid_condition().c_str());
}

void do_expr_valid_endblock()
{
    if (frames.empty())
        return;
    // The brace is written at the block's depth before indent drops. The else line, if any, then
    // follows at the outer depth, and the frame is popped.
    code_line("}  /* valid-end %d */", frames.back().number);
    indent--;
    if (!expr_lhs.empty())
        code_line("%s", expr_lhs.c_str());
    expr_lhs.clear();
    frames.pop_back();
}

int valid_frames_open()
{
    return static_cast<int>(frames.size());
}

void discard_valid_frames(int keep)
{
    // A negative keep pops nothing.
    while (static_cast<int>(frames.size()) > keep && keep >= 0)
        frames.pop_back();
}

void do_valid_word_add(const std::string &word)
{
    // With no frame open the word is dropped. A word already present is not added again, and the
    // first-seen order is kept.
    if (frames.empty())
        return;
    auto &words = frames.back().words;
    for (const auto &known : words)
        if (known == word)
            return;
    words.push_back(word);
}

void do_rangecheck_add(const std::string &name, int min, int max)
{
    if (frames.empty())
        return;
    Variable v;
    inquire_variable(name, &v);
    // A $-item is checked through its group pointer; any other name is checked through its ->data
    // field.
    std::string text = v.type == KIND_DOLLAR_ITEM ? dollar_item_text(name) : name + "->data";
    frames.back().checks.push_back({text, min, max});
}

std::string sortword_decode(const std::string &name)
{
    Variable v;
    inquire_variable(name, &v);
    // Each case returns the C value of the word and registers what must be non-zero for it to be
    // read. An unknown kind prints a message and yields 0.
    if (is_data_kind(v.type)) {
        do_valid_word_add(name);
        return name + "->data";
    }
    switch (v.type) {
    case KIND_DOLLAR:
        do_valid_word_add(dollar_valid(name));
        return "*_" + without_dollar(name);
    case KIND_GROUP_ITEM:
    case KIND_NUMBERED_ITEM:
        do_valid_word_add(format("groups[%d]", v.ival));
        return group_item_text(name, v.ival);
    case KIND_DOLLAR_ITEM:
        do_valid_word_add(dollar_valid(name.substr(0, name.find('.'))));
        return dollar_item_text(name);
    case KIND_BRACKET:
        do_valid_word_add(format("groups[%d]", v.ival));
        return format("groups[%d]", v.ival);
    default:
        std::printf("Sortword_decode: Invalid type %d <%s>\n", v.type, name.c_str());
        return "0";
    }
}

std::string sortptr_decode(const std::string &name)
{
    Variable v;
    inquire_variable(name, &v);
    // Returns the pointer expression rather than the value and adds no validity word; an unknown
    // kind yields an empty string.
    if (is_data_kind(v.type))
        return name;
    switch (v.type) {
    case KIND_DOLLAR: return "_" + without_dollar(name);
    case KIND_GROUP_ITEM:
    case KIND_NUMBERED_ITEM:
    case KIND_BRACKET: return format("groups[%d]", v.ival);
    case KIND_DOLLAR_ITEM: return "(*_" + without_dollar(name.substr(0, name.find('.'))) + ")";
    default:
        std::printf("Sortptr_decode: Invalid type %d <%s>\n", v.type, name.c_str());
        return "";
    }
}
