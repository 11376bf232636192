// EXTRACT, LOOPEXTRACT and ORDER: list elements or words copied into target words (or bound to
// $-names), in list order or sorted. Each statement has a table of its targets' addresses in
// the data file, ex<e>_params, e counting the statements from 1.
#include <algorithm>
#include <string>
#include <vector>

#include "actions/emit.h"
#include "actions/lists.h"
#include "semantics/names.h"
#include "semantics/sortwords.h"

namespace {

unsigned extract_count = 0;

// What a statement extracts from: the list, its group ("" for word and item-pointer lists) and
// the item read from a group list.
struct Source {
    std::string list, group, item;
    int code = -1;   // the list type of a list without group
};

Source source_of(const std::string &list, const std::string &item)
{
    Source s{list, "", item};
    inquire_list(list, &s.group, &s.code);
    return s;
}

std::string bare(const std::string &dollarname)
{
    return !dollarname.empty() && dollarname[0] == '$' ? dollarname.substr(1) : dollarname;
}

std::string joined(const std::vector<std::string> &names, const char *prefix, const char *suffix = "")
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); i++)
        text += (i ? "," : "") + std::string(prefix) + names[i] + suffix;
    return text;
}

// The targets' table; for target words also the table of their own storage, through which a
// word that is invalid is made valid before a value is written to it.
void declare_targets(unsigned e, const std::vector<std::string> &params, int type, const std::string &group)
{
    if (type == 1) {
        std::vector<std::string> names;
        for (const auto &p : params)
            names.push_back(bare(p));
        emit(data_file, "forward struct %s_struct %s;\n", group.c_str(), joined(names, "**_").c_str());
        emit(data_file, "struct %s_struct ***ex%u_params[] = {%s};\n", group.c_str(), e,
             joined(names, "&_").c_str());
        return;
    }
    emit(data_file, "forward struct wordstruct %s;\n", joined(params, "*").c_str());
    emit(data_file, "forward struct wordstruct %s;\n", joined(params, "*", "_ptr").c_str());
    emit(data_file, "struct wordstruct **ex%u_params[] = {%s};\n", e, joined(params, "&").c_str());
    emit(data_file, "struct wordstruct **ex%u_ptrs[] = {%s};\n", e, joined(params, "&", "_ptr").c_str());
}

void make_targets_valid(const std::vector<std::string> &params)
{
    for (const auto &p : params)
        code_line("%s=%s_ptr;", p.c_str(), p.c_str());
}

void swap_if(const std::string &a, const std::string &b, const char *cmp)
{
    code_open("if(%s->data %s %s->data) {", a.c_str(), cmp, b.c_str());
    code_line("swtemp=%s->data;", a.c_str());
    code_line("%s->data=%s->data;", a.c_str(), b.c_str());
    code_line("%s->data=swtemp;", b.c_str());
    code_close();
}

// Bubble passes over the first `count` targets (a C expression) until one makes no exchange.
void bubble_sort(unsigned e, const std::string &count, const char *cmp)
{
    code_open("for(;;) {");
    code_line("n=0;");
    code_line("for(k=1;k < %s;k++)", count.c_str());
    code_open(" if((*ex%u_params[k-1])->data %s (*ex%u_params[k])->data) {", e, cmp, e);
    code_line(" swtemp=(*ex%u_params[k-1])->data;", e);
    code_line(" (*ex%u_params[k-1])->data=(*ex%u_params[k])->data;", e, e);
    code_line(" (*ex%u_params[k])->data=swtemp;", e);
    code_line(" n++;");
    code_close();
    code_line("if(n==0) break;");
    code_close();
}

// Sorts the first i targets by value; i is set before.
void ordering_block(unsigned e, const std::vector<std::string> &params, int ordering)
{
    const char *cmp = ordering > 0 ? ">" : "<";
    emit(code_file, ordering > 0 ? "/* ... ordering ... */\n" : "/* ... reverse ordering ... */\n");
    code_open("switch(i) {");
    code_line("case 0: case 1: break;");
    if (params.size() >= 2) {
        code_line("case 2: ");
        swap_if(params[0], params[1], cmp);
        code_line(" break;");
    }
    code_line("default:");
    bubble_sort(e, "i", cmp);
    code_close();
}

// Copies element `index` (a C expression) of the list into the next target; a group list's
// element whose group is absent is passed over.
void copy_element(unsigned e, const Source &s, int type, const char *index)
{
    const char *list = s.list.c_str();
    if (type == 1) {
        // the list keeps the group's slot: a group INVALIDATE took from the event leaves it empty
        code_line("group_ptr = (int *) %s[%s];", list, index);
        code_line("if(! *(void **)group_ptr)continue;");
        code_line("*ex%u_params[j++]=(struct %s_struct **)group_ptr;", e, s.group.c_str());
    } else if (s.group.empty()) {
        code_line("(*ex%u_params[j++])->data=%s[%s]->data;", e, list, index);
    } else {
        code_line("group_ptr = (int *) %s[%s];", list, index);
        code_line("EXTRACT_%u_ = (struct %s_struct *) *(void **)group_ptr;", e, s.group.c_str());
        code_line("if(! EXTRACT_%u_)continue;", e);
        code_line("(*ex%u_params[j++])->data= EXTRACT_%u_->%s;", e, e, s.item.c_str());
    }
}

} // namespace

// Takes np elements, the first one after a position that moves on by one each event; with
// fewer elements all are taken. The targets filled are sorted when asked, and the targets left
// over become invalid.
void do_extract(const std::string &list, const std::string &item, const std::vector<std::string> &params,
                int type, int ordering)
{
    const unsigned e = ++extract_count;
    const unsigned np = static_cast<unsigned>(params.size());
    const Source s = source_of(list, item);
    emit(code_file, "/* +++ EXTRACT %s %d %d */\n", list.c_str(), static_cast<int>(np), type);
    emit(data_file, "int extract%u_position = 1;\n", e);
    declare_targets(e, params, type, s.group);
    if (type == 0 && !s.group.empty())
        emit(data_file, "struct %s_struct *EXTRACT_%u_;\n", s.group.c_str(), e);
    if (type == 0)
        make_targets_valid(params);
    code_line("n=(int)%s[0];", list.c_str());
    code_line("j=0;");
    code_open("if(n >= %u) {", np);
    code_line("if(extract%u_position > n) extract%u_position=1;", e, e);
    code_line("i=extract%u_position;", e);
    code_open("do {");
    code_line("if(++i > n) i=1;");
    copy_element(e, s, type, "i");
    code_line("if(j == %u) break;", np);
    indent--;
    code_line("} while(i!=extract%u_position);", e);
    code_line("extract%u_position++;", e);
    code_close();
    code_open("else {");
    code_line("i=0;");
    code_open("while(i < n) {");
    copy_element(e, s, type, "++i");
    code_close();
    code_close();
    if (ordering != 0) {
        code_line("i=j;");
        ordering_block(e, params, ordering);
    }
    code_open("while(j < %u) {", np);
    code_line("*ex%u_params[j++]=0;", e);
    code_close();
}

// One pass of the body for every choice of np elements in list order (nested loops over
// increasing indices).
void do_loopextract(const std::string &list, const std::string &item, const std::vector<std::string> &params,
                    int type, int ordering)
{
    const unsigned e = ++extract_count;
    const unsigned np = static_cast<unsigned>(params.size());
    const Source s = source_of(list, item);
    emit(code_file, "/* +++ LOOPEXTRACT %s %u %d */\n", list.c_str(), np, type);
    nesting++;
    maxnesting = std::max(maxnesting, nesting);
    maxloopnesting = std::max(maxloopnesting, static_cast<int>(np));
    declare_targets(e, params, type, s.group);
    if (type == 0)
        make_targets_valid(params);
    const unsigned d = static_cast<unsigned>(nesting);
    code_line("nlist1_%u=(int)%s[0];", d, list.c_str());
    code_line("if(nlist1_%u > %d) nlist1_%u=%d;", d, LIST_CAPACITY, d, LIST_CAPACITY);
    code_line("for(iloop1_%u=1;iloop1_%u <= (nlist1_%u - %u); iloop1_%u++)", d, d, d, np - 1, d);
    indent++;
    for (unsigned k = 2; k <= np; k++) {
        code_line("for(iloop%u_%u=(iloop%u_%u+1);iloop%u_%u <= (nlist1_%u - %u); iloop%u_%u++)", k, d, k - 1, d, k,
                  d, d, np - k, k, d);
        indent++;
    }
    code_open("{");
    for (unsigned k = 1; k <= np; k++) {
        const std::string name = type == 1 ? bare(params[k - 1]) : params[k - 1];
        const char *target = name.c_str();
        const char *l = list.c_str();
        if (type == 1) {
            code_line("_%s=(struct %s_struct **)%s[iloop%u_%u];", target, s.group.c_str(), l, k, d);
            code_line("if(! *_%s)continue;", target);
        } else if (!s.group.empty()) {
            code_line("group_ptr=(int *)%s[iloop%u_%u];", l, k, d);
            code_line("if(! *(void **)group_ptr)continue;");
            code_line("%s->data=((struct %s_struct *) *(void **)group_ptr)->%s;", target, s.group.c_str(),
                      s.item.c_str());
        } else if (ordering == 0 && s.code == LIST_WORDS) {
            // without ordering the target stands for the list's word itself
            code_line("%s=(struct wordstruct *)%s[iloop%u_%u];", target, l, k, d);
        } else {
            code_line("%s->data=%s[iloop%u_%u]->data;", target, l, k, d);
        }
    }
    if (ordering != 0) {
        const char *cmp = ordering > 0 ? ">" : "<";
        emit(code_file, ordering > 0 ? "/* ... ordering for %u words ... */\n"
                                     : "/* ... reverse ordering for %u words ... */\n",
             np);
        if (np == 2) {
            swap_if(params[0], params[1], cmp);
        } else if (np == 3) {
            swap_if(params[0], params[1], cmp);
            swap_if(params[1], params[2], cmp);
            swap_if(params[0], params[1], cmp);
        } else if (np > 3) {
            bubble_sort(e, std::to_string(np), cmp);
        }
    }
    if (nesting >= 0 && nesting <= MAX_LOOP_NESTING)
        loop_open_brackets[nesting] = static_cast<int>(np);
}

void do_loopextract_end()
{
    int loops = nesting >= 0 && nesting <= MAX_LOOP_NESTING ? loop_open_brackets[nesting] : 0;
    indent--;
    code_line("}     /* loopextract end */");
    indent -= loops;
    nesting--;
}

// The valid words' values move to the front, in their order; the words after them become
// invalid; the front is then sorted.
void do_order(const std::vector<std::string> &params, int ordering)
{
    const unsigned e = ++extract_count;
    const unsigned np = static_cast<unsigned>(params.size());
    emit(code_file, "/* +++ ORDER %u %d */\n", np, ordering);
    declare_targets(e, params, 0, "");
    code_line("for(i=0,n=0;n<%u;n++)", np);
    code_open("  if(*ex%u_params[n]) {", e);
    code_line("  if(!*ex%u_params[i]) *ex%u_params[i]=*ex%u_ptrs[i];", e, e, e);
    code_line("  (*ex%u_params[i++])->data = (*ex%u_params[n])->data;", e, e);
    code_close();
    code_line("j=i;");
    code_line("while(j<%u) { *ex%u_params[j++]=0; }", np, e);
    ordering_block(e, params, ordering);
}
