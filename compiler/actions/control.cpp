// Control statements of the generated program.
#include "actions/control.h"

#include "actions/emit.h"

#include <algorithm>
#include <vector>

namespace {
std::string linenumber_file;
}

void reset_linenumber()
{
    linenumber_file.clear();
}

void do_linenumber(int line, const std::string &file)
{
    std::string name = file.empty() ? "sortfile" : file;
    emit(code_file, " linenumber=%d;\n", line);
    if (name != linenumber_file)
        emit(code_file, " strcpy(linenumber_file,\"%s\");\n", name.c_str());
    linenumber_file = name;
}

void do_endevent()
{
    code_line("return(0);");
}

void do_doloop(const std::string &loopvar, const std::string argptr[3], const int argtype[3])
{
    std::string text[3];
    std::vector<std::string> guarded;
    std::string guard;
    for (int k = 0; k < 3; k++) {
        text[k] = argptr[k] + (argtype[k] != 0 ? "->data" : "");
        // a sortword that is not valid in this event has no value: the loop is not run
        if (argtype[k] != 0 && std::find(guarded.begin(), guarded.end(), argptr[k]) == guarded.end()) {
            guard += (guard.empty() ? "" : "&& ") + argptr[k] + " ";
            guarded.push_back(argptr[k]);
        }
    }
    const char *v = loopvar.c_str();
    emit(code_file, "/* +++ DOLOOP %s from %s to  %s step  %s */\n", v, argptr[0].c_str(), argptr[1].c_str(),
         argptr[2].c_str());
    code_line("%s=%s_ptr;", v, v);
    if (!guard.empty()) {
        guard.pop_back();
        code_line("if(%s)", guard.c_str());
    }
    const char *from = text[0].c_str(), *to = text[1].c_str(), *step = text[2].c_str();
    code_open("for(%s->data = %s;(%s > 0) ? (%s->data <= %s) : (%s->data >= %s) ;%s->data += %s) {", v, from, step, v,
              to, v, to, v, step);
}

void do_endloop()
{
    emit(code_file, "/* +++ ENDLOOP */\n");
    code_close();
}
