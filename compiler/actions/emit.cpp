// The generated files and the state that every code generator shares.
#include "actions/emit.h"

#include <cstdarg>
#include <cstdlib>

#include "diagnostics.h"

int indent = 0;
int nesting = 0;
int maxnesting = 1;
int maxloopnesting = 1;
int loop_open_brackets[MAX_LOOP_NESTING + 1];
unsigned expr_defines_count = 0;
int triggers_defined[TRIGGERS];
int current_trigger = -1;
int autogain_defined = 0;

FILE *code_file = nullptr;
FILE *data_file = nullptr;
FILE *init_file = nullptr;

namespace {

const char blanks[] = "                        ";   // the deepest indentation written

// A line of the event code: its indentation, the text and `end`. A negative depth, which only an
// unbalanced block could leave, is a negative precision and writes all the blanks.
void write_code(const char *format, va_list args, const char *end)
{
    if (code_file == nullptr)
        return;
    std::fprintf(code_file, "%.*s ", indent, blanks);
    std::vfprintf(code_file, format, args);
    std::fputs(end, code_file);
}

} // namespace

FILE *open_generated_file(const char *name)
{
    FILE *file = std::fopen(name, "w");
    if (file == nullptr) {
        std::fprintf(stderr, "Tarvik Compiler: Cannot open file %s\n", name);
        std::exit(8);
    }
    return file;
}

void emit(FILE *file, const char *format, ...)
{
    if (file == nullptr)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
}

void code_line(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    write_code(format, args, "\n");
    va_end(args);
}

void code_start(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    write_code(format, args, "");
    va_end(args);
}

void code_open(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    write_code(format, args, "\n");
    va_end(args);
    indent++;
}

void code_close()
{
    code_line("}");
    indent--;
}
