// The loop over the valid elements of a parameter list.
#include "actions/list_loops.h"

#include "actions/emit.h"
#include "semantics/names.h"

namespace {

const char *axis_letter(int dimension)
{
    return dimension == 1 ? "X" : dimension == 2 ? "Y" : "Z";
}

// Copies every element but the current one into the new list.
void write_newlist(const ListAxis &axis, int d, const std::string &newlist, const std::string &group)
{
    const char *list = axis.name.c_str(), *target = newlist.c_str();
    emit(code_file, d == 1 ? "/* +++ newlistx ... */\n" : "/* +++ newlisty ... */\n");
    emit(code_file, "%.*s i=j=0;\n", indent, blanks);
    emit(code_file, "%.*s while(++i < iloop%u_%u) %s[++j]=%s[i];\n", indent, blanks, d, nesting, target, list);
    emit(code_file, "%.*s while(++i <= nlist%u_%u) %s[++j]=%s[i];\n", indent, blanks, d, nesting, target, list);
    if (axis.is_group_list())
        emit(code_file, "%.*s %s[0]=(struct %s_struct *)j;\n\n", indent, blanks, target, group.c_str());
    else if (axis.code == 3)
        emit(code_file, "%.*s %s[0]=(struct %s_iptrstruct *)j;\n\n", indent, blanks, target, target);
    else
        emit(code_file, "%.*s %s[0]=(struct wordstruct *)j;\n\n", indent, blanks, target);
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
    std::string group;
    int code;
    inquire_list(axis.name, &group, &code);
    emit(code_file, "%.*s nlist%u_%u=(int)%s[0];\n", indent, blanks, d, nesting, list);
    if (!axis.is_group_list() && !invalid)
        emit(code_file, "%.*s WORD%s = WORD%s_ptr;\n", indent, blanks, axis_letter(d), axis_letter(d));
    emit(code_file, "%.*s for(iloop%u_%u=1,nloops_%u=0;", indent, blanks, d, nesting, nesting);
    emit(code_file, " iloop%u_%u <= nlist%u_%u; iloop%u_%u++) {\n", d, nesting, d, nesting, d, nesting);
    indent++;
    if (!axis.is_group_list()) {
        emit(code_file, "%.*s %s=%s[iloop%u_%u];\n", indent, blanks, var.c_str(), list, d, nesting);
        emit(code_file, invalid ? "%.*s if(!%s) {\n" : "%.*s if(%s) {\n", indent, blanks, var.c_str());
        indent++;
        if (!newlist.empty())
            write_newlist(axis, d, newlist, group);
        if (!invalid)
            emit(code_file, "%.*s WORD%s->data = %s->data;\n", indent, blanks, axis_letter(d), var.c_str());
        return;
    }
    emit(code_file, "%.*s group_ptr= (int *) %s[iloop%u_%u];\n", indent, blanks, list, d, nesting);
    if (!axis.dname.empty())
        emit(code_file, "%.*s _%s=(struct %s_struct **) group_ptr;\n", indent, blanks,
             axis.dname.substr(axis.dname[0] == '$' ? 1 : 0).c_str(), group.c_str());
    // the element holds the address of a group slot; the slot is read as the pointer it is, so
    // that the loop also holds on a machine whose pointers are wider than an int
    emit(code_file, invalid ? "%.*s if(!*(void **)group_ptr) {\n" : "%.*s if(*(void **)group_ptr) {\n", indent,
         blanks);
    indent++;
    emit(code_file, "%.*s %s=(struct %s_struct *) *(void **)group_ptr;\n", indent, blanks, var.c_str(),
         group.c_str());
    if (!newlist.empty())
        write_newlist(axis, d, newlist, group);
}

void end_list_loop()
{
    emit(code_file, "%.*s nloops_%u++;\n%.*s }\n%.*s }\n", indent, blanks, nesting, indent, blanks, indent - 1, blanks);
    indent -= 2;
    int braces = nesting >= 0 && nesting <= MAX_LOOP_NESTING ? loop_open_brackets[nesting] : 0;
    for (int i = 0; i < braces; i++) {
        emit(code_file, "%.*s }\n", indent, blanks);
        indent--;
    }
}
