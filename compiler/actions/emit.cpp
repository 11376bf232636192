// The generated files and the state that every code generator shares.
#include "actions/emit.h"

#include <cstdarg>
#include <cstdlib>

#include "diagnostics.h"

const char blanks[] = "                        ";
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
