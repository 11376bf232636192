// Control statements of the generated program.
#include "actions/control.h"

#include "actions/emit.h"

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
    emit(code_file, "%.*s return(0);\n", indent, blanks);
}
