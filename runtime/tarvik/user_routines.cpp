// The user's own routines of `tarvik build --user`: C files compiled, objects and archives linked
// as they are, and the statements named whose routine no file defines.
#include "user_routines.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace tarvik {

bool compile_user_files(const args &files, const std::string &compiler, const std::string &include,
                        const std::string &dir, args &objects)
{
    for (size_t i = 0; i < files.size(); i++) {
        const std::string &f = files[i];
        if (f.size() < 3 || f.compare(f.size() - 2, 2, ".c") != 0) {
            objects.push_back(f);
            continue;
        }
        std::string name = f.substr(f.rfind('/') + 1);
        std::string object = "user" + std::to_string(i + 1) + "-" + name.substr(0, name.size() - 2) + ".o";
        args cc = {compiler, "-O2", "-I" + include, "-c", f, "-o", object};
        int status = run_program(cc, dir);
        if (status != 0) {
            complain("the C compiler failed on " + f + " (status " + std::to_string(status) + "); no sorter built");
            return false;
        }
        objects.push_back(object);
    }
    return true;
}

namespace {

constexpr const char *identifier_characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";

// The routines the linker found no definition for, as it names them.
std::vector<std::string> undefined_routines(const std::string &log)
{
    std::vector<std::string> names;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        // GNU ld and gold: undefined reference to `NAME' (or 'NAME'); lld: undefined symbol: NAME
        size_t at = line.find("undefined reference to ");
        at = at != std::string::npos ? at + 23 : line.find("undefined symbol: ");
        if (at == std::string::npos)
            continue;
        if (line.compare(at, 18, "undefined symbol: ") == 0)
            at += 18;
        size_t from = line.find_first_of(identifier_characters, at);
        size_t to = line.find_first_not_of(identifier_characters, from);
        std::string name = from == std::string::npos ? "" : line.substr(from, to == std::string::npos ? to : to - from);
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return names;
}

// The USER and EXEC statements of the generated code that call the routine, as "line N" (with
// the include file when the statement is in one).
args statements_calling(const std::string &dir, const std::string &routine, std::string &kind)
{
    std::ifstream in(dir + "/ccode.sort");
    std::string statement, file = "sortfile";
    args found;
    int line = 0;
    for (std::string text; std::getline(in, text);) {
        if (std::sscanf(text.c_str(), " linenumber=%d;", &line) == 1)
            continue;
        size_t q = text.find("strcpy(linenumber_file,\"");
        if (q != std::string::npos) {
            q += 24;
            file = text.substr(q, text.find('"', q) - q);
            continue;
        }
        if (text.find("/* +++   USER") != std::string::npos)
            statement = "USER";
        else if (text.find("/* +++   EXEC") != std::string::npos)
            statement = "EXEC";
        if (!statement.empty() && text.find("if(" + routine + "(") != std::string::npos) {
            kind = statement;
            found.push_back("line " + std::to_string(line) + (file == "sortfile" ? "" : " of " + file));
            statement.clear();
        }
    }
    return found;
}

// "line 9" or "line 9, line 11"
std::string joined(const args &lines)
{
    std::string text;
    for (const std::string &l : lines)
        text += (text.empty() ? "" : ", ") + l;
    return text;
}

} // namespace

void report_undefined(const std::string &dir, const std::string &log)
{
    for (std::string name : undefined_routines(log)) {
        std::string kind;
        args found = statements_calling(dir, name, kind);
        // an EXEC routine with INIT arguments has its initialisation called too
        const std::string init = "_init";
        if (found.empty() && name.size() > init.size() && name.compare(name.size() - init.size(), init.size(), init) == 0) {
            std::string base = name.substr(0, name.size() - init.size());
            found = statements_calling(dir, base, kind);
            name = base + "'s initialisation " + name;
        }
        if (found.empty())
            continue;
        bool one = found.size() == 1;
        complain("the " + kind + " routine " + name + " is defined by no file given with --user; the " + kind +
                 (one ? " statement at " : " statements at ") + joined(found) + (one ? " calls it" : " call it"));
    }
}

} // namespace tarvik
