// The C text of spectrum updates. An axis is an expression, evaluated once into its temporary,
// or a list, looped over; the coordinates are tested against the axes before any update.
#include "actions/spectrum_updates.h"

#include <algorithm>
#include <vector>

#include "actions/emit.h"
#include "actions/lists.h"
#include "semantics/spectra.h"

namespace {

enum Operation { SET_OP, INC_OP, DEC_OP };

// The operation's name as it appears in the generated comments.
const char *op_word(Operation op) { return op == SET_OP ? "SET" : op == INC_OP ? "INC" : "DEC"; }

// "byte", "word" or "long" of the spectrum's precision.
const char *size_word(const spectable &spectrum)
{
    return spectrum.precision == 1 ? "byte" : spectrum.precision == 2 ? "word" : "long";
}

// The step given to disc_update: -1 for DEC and 1 otherwise. A disc SET never reaches disc_update.
const char *delta(Operation op) { return op == DEC_OP ? "-1" : "1"; }

// One update statement: the operation, its spectrum, the index expression text (empty for a
// spectrum that is not a family) and, for SET, the value expression text. imin and imax span the
// member numbers, or are 0 when there are none.
struct Update {
    Operation op;
    const spectable *spectrum;
    std::string index;
    std::string value;
    bool disc() const { return spectrum->disc_based != 0; }
    int imin() const { return spectrum->indexnumbers.empty() ? 0 : *std::min_element(spectrum->indexnumbers.begin(), spectrum->indexnumbers.end()); }
    int imax() const { return spectrum->indexnumbers.empty() ? 0 : *std::max_element(spectrum->indexnumbers.begin(), spectrum->indexnumbers.end()); }
    const char *name() const { return spectrum->name.c_str(); }
};

// The disc spectrum's enumerator. The members' enumerators follow each other, so a member counts
// from the first of its run: index 4 of a family [1, 3, 4] is SP_F_3+1, not SP_F_1+3, which would
// be another spectrum's.
std::string disc_target(const Update &u)
{
    if (u.index.empty())
        return std::string("SP_") + u.name();
    // Trace for members [1, 3, 4]: the runs are (1,1) and (3,4). The target starts as SP_F_3+ix-3.
    // Run 0 then wraps it: (ix<=1 ? SP_F_1+ix-1 : SP_F_3+ix-3).
    std::vector<std::pair<int, int>> runs = consecutive_runs(u.spectrum->indexnumbers);
    auto member = [&](int first) {
        return "SP_" + u.spectrum->name + "_" + std::to_string(first) + "+" + u.index + "-" + std::to_string(first);
    };
    std::string target = member(runs.back().first);
    // Counts down from the second-last run, so earlier runs wrap the later ones and the first
    // run's test is tried first.
    for (size_t r = runs.size() - 1; r-- > 0;)
        target = "(" + u.index + "<=" + std::to_string(runs[r].second) + " ? " + member(runs[r].first) + " : " +
                 target + ")";
    return target;
}

// The test that a disc family's index names a member: its range, or each run of a family with gaps.
std::string disc_index_test(const Update &u)
{
    // For members [1, 3, 4] the test is ((ix>=1) && (ix<=1)) || ((ix>=3) && (ix<=4)), so an index
    // in a gap, such as 2, updates nothing.
    auto range = [&](int first, int last) {
        return "(" + u.index + ">=" + std::to_string(first) + ") && (" + u.index + "<=" + std::to_string(last) + ")";
    };
    std::vector<std::pair<int, int>> runs = consecutive_runs(u.spectrum->indexnumbers);
    if (runs.size() == 1)
        return range(runs[0].first, runs[0].second);
    std::string test;
    for (const auto &[first, last] : runs)
        test += (test.empty() ? "(" : " || (") + range(first, last) + ")";
    return test;
}

// The index expression is evaluated once into its numbered temporary before the member is chosen.
// The memory form tests imin..imax and also requires the chosen base to be non-null. The other
// form tests each run of the family.
void open_index_block(const Update &u, bool memory_form)
{
    if (u.index.empty())
        return;
    const char *ix = u.index.c_str();
    code_line("%s_%u;", ix, expr_defines_count);
    if (memory_form) {
        // the member's base is read only for an index inside the family's table
        code_line("sp_%s=((%s>=%d) && (%s<=%d)) ? sp_%s_bases[%s] : 0;", u.name(), ix, u.imin(), ix, u.imax(), u.name(),
                  ix);
        code_open("if((%s>=%d) && (%s<=%d) && sp_%s) {", ix, u.imin(), ix, u.imax(), u.name());
    } else {
        code_open("if(%s) {", disc_index_test(u).c_str());
    }
}

// Opens and closes are paired: a block is closed only when open_index_block opened one, that is,
// when there is an index.
void close_index_block(const Update &u)
{
    if (u.index.empty())
        return;
    code_close();
}

// Each open list loop has two braces.
void close_list_loops(int lists)
{
    for (int i = 0; i < lists; i++) {
        code_close();
        code_close();
    }
}

// The expression line of an axis, or the loop over its list.
void open_axis(const ListAxis &axis, int dimension)
{
    // The expression is evaluated once into its temporary, numbered by expr_defines_count like the
    // other temporaries of the statement.
    if (axis.is_list())
        start_list_loop(axis, dimension, "");
    else
        code_line("%s_%u;", axis.name.c_str(), expr_defines_count);
}

// The C text of the axis's current value: the element of its list inside the loop, or the
// expression's temporary.
std::string axis_value(const ListAxis &axis, int dimension)
{
    return axis.is_list() ? list_value(axis, dimension) : axis.name;
}

// nesting numbers the loop variables (iloopD_nesting) of the statement being written; maxnesting
// keeps the deepest value reached.
void raise_nesting()
{
    nesting++;
    maxnesting = std::max(maxnesting, nesting);
}

void write_comment_1d(const char *op, const ListAxis &x, const std::string &spectrum_name, const char *tail)
{
    const char *s = spectrum_name.c_str(), *n = x.name.c_str();
    if (!x.is_list())
        emit(code_file, "/* +++ %s%s with expr %s  */\n", op, s, n);
    else if (x.is_group_list())
        emit(code_file, "/* +++ %s%s with group-list %s.%s  */\n", op, s, n, x.item.c_str());
    else if (x.kind == ListKind::Items)
        emit(code_file, "/* +++ %s%s with itemptr-list %s  */\n", op, s, n);
    else
        emit(code_file, "/* +++ %s%s with word-list %s%s*/\n", op, s, n, tail);
}

// Order of the written text: the list loop or axis expression, the index block, the SET value,
// then a range test. The test keeps bases[0] inclusive and ranges[0] exclusive, so base 0 and
// range 1024 admit channels 0 to 1023.
void update_1d(const Update &u, const ListAxis &x)
{
    std::string op = std::string(op_word(u.op)) + "  ";
    write_comment_1d(op.c_str(), x, u.spectrum->name, "  ");
    if (x.is_list())
        raise_nesting();
    open_axis(x, 1);
    open_index_block(u, !(u.disc() && u.op != SET_OP));
    if (u.op == SET_OP)
        code_line("%s_%u;", u.value.c_str(), expr_defines_count);
    std::string v = axis_value(x, 1);
    code_start("if((int)%s >=%d && (int)%s <%d)", v.c_str(), u.spectrum->bases[0], v.c_str(), u.spectrum->ranges[0]);
    if (!u.disc()) {
        const char *form = u.op == SET_OP ? " { set%s(sp_%s,%s,_EXPR5); }\n"
                         : u.op == INC_OP ? " { inc%s(sp_%s,%s); }\n" : " { dec%s(sp_%s,%s); }\n";
        emit(code_file, form, size_word(*u.spectrum), u.name(), v.c_str());
    } else if (u.op == SET_OP) {
        // The range test is written with an empty statement, so a disc SET updates nothing.
        emit(code_file, ";\n");   // the parser refuses a SET of a disc spectrum
    } else {
        emit(code_file, "\n");
        indent++;
        code_line("{");
        code_line(" disc_update(%s,%s,%s); }", disc_target(u).c_str(), v.c_str(), delta(u.op));
        indent--;
    }
    close_index_block(u);
    if (x.is_list()) {
        close_list_loops(1);
        nesting--;
    }
    // Raised once per statement so the next statement's temporaries get new names.
    expr_defines_count++;
}

// The axes of a 2-D or 3-D update, their loops and the lines that skip repeated elements.
struct Axes {
    std::vector<const ListAxis *> axes;
    std::vector<std::string> values;
    int lists = 0;
};

// With two axes of which one is a list, the expression is evaluated before the loop, so it is
// computed once rather than per element, while each axis keeps its own dimension number. Two list
// loops at the same position would pair an element with itself, so such pairs are skipped, as are
// zero values when two or three axes are lists.
void open_axes(Axes &a)
{
    int n = static_cast<int>(a.axes.size());
    for (const ListAxis *axis : a.axes)
        a.lists += axis->is_list();
    if (a.lists)
        raise_nesting();
    if (n == 2 && a.lists == 1) {
        // the expression axis is evaluated before the loop over the list
        int list = a.axes[0]->is_list() ? 0 : 1;
        open_axis(*a.axes[1 - list], 2 - list);
        open_axis(*a.axes[list], list + 1);
    } else {
        for (int d = 0; d < n; d++)
            open_axis(*a.axes[static_cast<std::size_t>(d)], d + 1);
    }
    for (int d = 0; d < n; d++)
        a.values.push_back(axis_value(*a.axes[static_cast<std::size_t>(d)], d + 1));
    std::vector<int> listed;
    for (int d = 0; d < n; d++)
        if (a.axes[static_cast<std::size_t>(d)]->is_list())
            listed.push_back(d + 1);
    for (std::size_t i = 0; i < listed.size(); i++)
        for (std::size_t j = i + 1; j < listed.size(); j++)
            code_line("if(iloop%d_%u == iloop%d_%u) continue;", listed[i], nesting, listed[j], nesting);
    if (listed.size() == 2)
        code_line("if((%s == 0) || (%s == 0)) continue;", a.values[static_cast<std::size_t>(listed[0] - 1)].c_str(),
                  a.values[static_cast<std::size_t>(listed[1] - 1)].c_str());
    else if (listed.size() == 3)
        code_line("if((%s == 0) || (%s == 0) || (%s == 0)) continue;", a.values[0].c_str(), a.values[1].c_str(),
                  a.values[2].c_str());
}

// A symmetric spectrum sorts its coordinates by exchanging them: list values are copied into
// the axis temporaries first, so that the elements of the lists keep their data.
void copy_list_values(Axes &a)
{
    // The axis temporaries share their dimension numbers with the axes.
    static const char *temporaries[] = {"_EXPR1", "_EXPR2", "_EXPR3"};
    for (std::size_t d = 0; d < a.axes.size(); d++)
        if (a.axes[d]->is_list()) {
            code_line("%s=%s;", temporaries[d], a.values[d].c_str());
            a.values[d] = temporaries[d];
        }
}

// One range condition per axis, joined by &&, opening the block that update_nd closes after the
// update.
void write_range_tests(const Update &u, const Axes &a)
{
    std::size_t n = a.values.size();
    for (std::size_t d = 0; d < n; d++) {
        const char *v = a.values[d].c_str();
        code_line("%s((int)%s >=%d && (int)%s <%d)%s", d == 0 ? "if(" : "   ", v, u.spectrum->bases[d], v,
                  u.spectrum->ranges[d], d + 1 == n ? ") {" : " &&");
    }
    indent++;
}

// Uses i as scratch; afterwards low <= high.
void exchange(const std::string &low, const std::string &high)
{
    const char *a = low.c_str(), *b = high.c_str();
    code_line("if(%s > %s) { i=%s; %s=%s; %s=i; }", a, b, b, b, a, a);
}

// SYM2D sorts so v0 >= v1 and uses a triangle index: (3,1) gives 6+1 = 7. SYM3D sorts v0 >= v1 >=
// v2; (2,1,0) gives (27-3)/6 + (1+1+1)>>1 + 0 = 5. SPEC_3D is row-major. Other types are 2-D
// row-major: ranges {256, 512} put (3,5) at 3*512+5 = 1541.
void write_channel(const Update &u, const Axes &a)
{
    const auto &v = a.values;
    const int *size = u.spectrum->ranges;
    switch (u.spectrum->type) {
    case SPEC_SYM2D:
        exchange(v[1], v[0]);
        code_line("iup=(((%s+1)*%s) >> 1) + %s;", v[0].c_str(), v[0].c_str(), v[1].c_str());
        break;
    case SPEC_SYM3D:
        exchange(v[1], v[0]);
        exchange(v[2], v[1]);
        exchange(v[1], v[0]);
        code_line("iup=((((%s+1)*(%s+1)*(%s+1)-(%s+1))/6) +", v[0].c_str(), v[0].c_str(), v[0].c_str(), v[0].c_str());
        code_line("    (((%s*%s)+%s+1) >> 1) + %s);", v[1].c_str(), v[1].c_str(), v[1].c_str(), v[2].c_str());
        break;
    case SPEC_3D:
        code_line("iup=(%s*%u)+(%s*%u)+%s;", v[0].c_str(), size[1] * size[2], v[1].c_str(), size[2], v[2].c_str());
        break;
    default:
        code_line("iup=%s*%u+%s;", v[0].c_str(), size[1], v[1].c_str());
    }
}

// A disc SET writes no update line.
void write_update(const Update &u)
{
    if (!u.disc()) {
        if (u.op == SET_OP)
            code_line("set%s(sp_%s,iup,_EXPR5);", size_word(*u.spectrum), u.name());
        else
            code_line("%s%s(sp_%s,iup);", u.op == INC_OP ? "inc" : "dec", size_word(*u.spectrum), u.name());
    } else if (u.op != SET_OP) {
        code_line("%sdisc_update(%s,iup,%s);", u.index.empty() ? "" : " ", disc_target(u).c_str(), delta(u.op));
    }
}

// Writes, in order: the axes, the index block, the SET value, the symmetric copies, the range
// test, the channel and the update, then closes the range block, the index block and the list
// loops. maxloopnesting records the largest dimension count.
void update_nd(const Update &u, const std::vector<const ListAxis *> &axes)
{
    Axes a;
    a.axes = axes;
    const char *s = u.name(), *op = op_word(u.op);
    if (axes.size() == 2)
        emit(code_file, "/* +++ %s (2d)  %s with  %s,%s  */\n", op, s, axes[0]->name.c_str(), axes[1]->name.c_str());
    else
        emit(code_file, "/* +++ %s (3d)  %s with %s,%s,%s  */\n", op, s, axes[0]->name.c_str(),
             axes[1]->name.c_str(), axes[2]->name.c_str());
    open_axes(a);
    open_index_block(u, !(u.disc() && u.op != SET_OP));
    if (u.op == SET_OP)
        code_line("%s_%u;", u.value.c_str(), expr_defines_count);
    bool symmetric = u.spectrum->type == SPEC_SYM2D || u.spectrum->type == SPEC_SYM3D;
    if (symmetric)
        copy_list_values(a);
    write_range_tests(u, a);
    write_channel(u, a);
    write_update(u);
    code_close();
    close_index_block(u);
    close_list_loops(a.lists);
    maxloopnesting = std::max(maxloopnesting, static_cast<int>(axes.size()));
    if (a.lists)
        nesting--;
    expr_defines_count++;
}

// Dispatches by the number of axes: one goes to update_1d, two or three to update_nd.
void update(Operation op, const std::vector<const ListAxis *> &axes, const spectable &spectrum,
            const std::string &index, const std::string &value)
{
    Update u{op, &spectrum, index, value};
    if (axes.size() == 1)
        update_1d(u, *axes[0]);
    else
        update_nd(u, axes);
}

} // namespace

// The public entry points, which only pick the operation and the axes; INC and DEC pass no value.
void do_set1d(const ListAxis &x, const spectable &spectrum, const std::string &index, const std::string &value)
{
    update(SET_OP, {&x}, spectrum, index, value);
}

void do_inc1d(const ListAxis &x, const spectable &spectrum, const std::string &index)
{
    update(INC_OP, {&x}, spectrum, index, "");
}

void do_dec1d(const ListAxis &x, const spectable &spectrum, const std::string &index)
{
    update(DEC_OP, {&x}, spectrum, index, "");
}

void do_set2d(const ListAxis &x, const ListAxis &y, const spectable &spectrum, const std::string &index,
              const std::string &value)
{
    update(SET_OP, {&x, &y}, spectrum, index, value);
}

void do_inc2d(const ListAxis &x, const ListAxis &y, const spectable &spectrum, const std::string &index)
{
    update(INC_OP, {&x, &y}, spectrum, index, "");
}

void do_dec2d(const ListAxis &x, const ListAxis &y, const spectable &spectrum, const std::string &index)
{
    update(DEC_OP, {&x, &y}, spectrum, index, "");
}

void do_set3d(const ListAxis &x, const ListAxis &y, const ListAxis &z, const spectable &spectrum,
              const std::string &index, const std::string &value)
{
    update(SET_OP, {&x, &y, &z}, spectrum, index, value);
}

void do_inc3d(const ListAxis &x, const ListAxis &y, const ListAxis &z, const spectable &spectrum,
              const std::string &index)
{
    update(INC_OP, {&x, &y, &z}, spectrum, index, "");
}

void do_dec3d(const ListAxis &x, const ListAxis &y, const ListAxis &z, const spectable &spectrum,
              const std::string &index)
{
    update(DEC_OP, {&x, &y, &z}, spectrum, index, "");
}

// Each set bit of the low 16 bits of the axis value increments one channel: bit i goes to channel
// offset+i. A value of 5 with offset 8 increments channels 8 and 10.
void do_incbits(const ListAxis &x, const spectable &spectrum, int offset, const std::string &index)
{
    Update u{INC_OP, &spectrum, index, ""};
    const char *s = u.name(), *n = x.name.c_str();
    if (!x.is_list())
        emit(code_file, "/* +++ INCBITS  %s [%u] with expr %s  */\n", s, offset, n);
    else if (x.is_group_list())
        emit(code_file, "/* +++ INCBITS  %s [%u] with group-list %s.%s  */\n", s, offset, n, x.item.c_str());
    else if (x.kind == ListKind::Items)
        emit(code_file, "/* +++ INCBITS  %s [%u] with itemptr-list %s  */\n", s, offset, n);
    else
        emit(code_file, "/* +++ INCBITS  %s [%u] with word-list %s\t */\n", s, offset, n);
    if (x.is_list())
        raise_nesting();
    open_axis(x, 1);
    open_index_block(u, !u.disc());
    code_line("swtemp=%s;", axis_value(x, 1).c_str());
    code_line("for(i=0;i<16;i++,swtemp >>=1)");
    indent++;
    // With offset 0 the channel is i itself, so no addition is written.
    std::string channel = offset == 0 ? "i" : "(i+" + std::to_string(offset) + ")";
    // bits past the last channel are not counted
    if (offset + 16 > spectrum.ranges[0])
        code_start("if((swtemp & 1) && %s < %d) ", channel.c_str(), spectrum.ranges[0]);
    else
        code_start("if(swtemp & 1) ");
    if (u.disc())
        emit(code_file, " { disc_update(%s,%s,1); }\n", disc_target(u).c_str(), channel.c_str());
    else
        emit(code_file, " { inc%s(sp_%s,%s); }\n", size_word(spectrum), s, channel.c_str());
    expr_defines_count++;
    indent--;
    close_index_block(u);
    if (x.is_list()) {
        close_list_loops(1);
        nesting--;
    }
    expr_defines_count++;
}
