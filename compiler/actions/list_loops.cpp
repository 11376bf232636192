// The loop over the valid elements of a parameter list.
#include "actions/list_loops.h"

#include "actions/emit.h"

namespace {

const char *axis_letter(int dimension)
{
    return dimension == 1 ? "X" : dimension == 2 ? "Y" : "Z";
}

// Copies every element but the current one into the new list.
void write_newlist(const ListAxis &axis, int d, const std::string &newlist)
{
    const char *list = axis.name.c_str(), *target = newlist.c_str();
    emit(code_file, d == 1 ? "/* +++ newlistx ... */\n" : "/* +++ newlisty ... */\n");
    // an item-pointer list's element type is its own: the copy converts through void *
    const char *cast = axis.kind == ListKind::Items ? "(void *)" : "";
    code_line("i=j=0;");
    code_line("while(++i < iloop%u_%u) %s[++j]=%s%s[i];", d, nesting, target, cast, list);
    code_line("while(++i <= nlist%u_%u) %s[++j]=%s%s[i];", d, nesting, target, cast, list);
    if (axis.is_group_list())
        code_line("%s[0]=(struct %s_struct *)j;\n", target, axis.group.c_str());
    else if (axis.kind == ListKind::Items)
        code_line("%s[0]=(struct %s_iptrstruct *)j;\n", target, target);
    else
        code_line("%s[0]=(struct wordstruct *)j;\n", target);
    // the new list reads its items as wide as the list it copies
    if (axis.kind == ListKind::Items)
        emit(data_file, "#define %s_iptr_datalen %s_iptr_datalen\n", target, list);
}

} // namespace

std::string loop_name(const std::string &list, int dimension)
{
    return list + "_d" + std::to_string(dimension) + "l" + std::to_string(nesting) + "_";
}

std::string list_value(const ListAxis &axis, int dimension)
{
    return loop_name(axis.name, dimension) + "->" + (axis.is_group_list() ? axis.item : "data");
}

void start_list_loop(const ListAxis &axis, int d, const std::string &newlist, bool invalid)
{
    const char *list = axis.name.c_str();
    std::string var = loop_name(axis.name, d);
    const char *group = axis.group.c_str();
    code_line("nlist%u_%u=(int)%s[0];", d, nesting, list);
    if (!axis.is_group_list() && !invalid)
        code_line("WORD%s = WORD%s_ptr;", axis_letter(d), axis_letter(d));
    code_open("for(iloop%u_%u=1,nloops_%u=0; iloop%u_%u <= nlist%u_%u; iloop%u_%u++) {", d, nesting, nesting, d,
              nesting, d, nesting, d, nesting);
    if (!axis.is_group_list()) {
        code_line("%s=%s[iloop%u_%u];", var.c_str(), list, d, nesting);
        code_open("if(%s%s) {", invalid ? "!" : "", var.c_str());
        if (!newlist.empty())
            write_newlist(axis, d, newlist);
        if (!invalid)
            code_line("WORD%s->data = %s->data;", axis_letter(d), var.c_str());
        return;
    }
    code_line("group_ptr= (int *) %s[iloop%u_%u];", list, d, nesting);
    if (!axis.dname.empty())
        code_line("_%s=(struct %s_struct **) group_ptr;", axis.dname.substr(axis.dname[0] == '$' ? 1 : 0).c_str(),
                  group);
    // the element holds the address of a group slot; the slot is read as the pointer it is, so
    // that the loop also holds on a machine whose pointers are wider than an int
    code_open("if(%s*(void **)group_ptr) {", invalid ? "!" : "");
    code_line("%s=(struct %s_struct *) *(void **)group_ptr;", var.c_str(), group);
    if (!newlist.empty())
        write_newlist(axis, d, newlist);
}

void end_list_loop()
{
    code_line("nloops_%u++;", nesting);
    code_close();
    code_close();
    int braces = nesting >= 0 && nesting <= MAX_LOOP_NESTING ? loop_open_brackets[nesting] : 0;
    for (int i = 0; i < braces; i++)
        code_close();
}
