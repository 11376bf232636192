// The user's own routines that `tarvik build --user` links into a sorter.
#pragma once

#include <string>

#include "commands.h"

namespace tarvik {

// Compiles each C file into DIR/userN-NAME.o (with the compiler's own language level, not the
// generated code's gnu89) and lists the objects to link, other files (.o, .a) as they are; false
// with a message when one does not compile.
bool compile_user_files(const args &files, const std::string &compiler, const std::string &include,
                        const std::string &dir, args &objects);

// After a failed link: for each routine the linker names as undefined that USER or EXEC
// statements of DIR/ccode.sort call, which statements (by program line) need it.
void report_undefined(const std::string &dir, const std::string &linker_messages);

} // namespace tarvik
