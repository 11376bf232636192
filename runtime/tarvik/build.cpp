// `tarvik build` and `tarvik sort`.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "commands.h"
#include "parallel_sort.h"
#include "plugin_loader.h"
#include "specinfo_digest.h"
#include "user_routines.h"

namespace tarvik {
namespace {

// sortgen's statuses: 0 clean, 4 warnings only; 8 and up errors, 1 and 2 a parse that could
// not go on. Only the first two leave a program to compile.
constexpr int sortgen_warnings = 4;
constexpr int sortgen_failed = 8;
constexpr int usage_status = 2;

std::string from_env(const char *name, const std::string &fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? v : fallback;
}

// Build tree: build/bin beside build/include/tarvik and build/lib/tarvik; an installation has
// bin/ beside include/tarvik and lib/tarvik. The environment can point elsewhere.
std::string include_dir()
{
    return from_env("TARVIK_INCLUDE_DIR", executable_directory() + "/../include/tarvik");
}

std::string lib_dir()
{
    return from_env("TARVIK_LIB_DIR", executable_directory() + "/../lib/tarvik");
}

bool make_dirs(const std::string &dir)
{
    std::string part;
    for (size_t i = 0; i <= dir.size(); i++) {
        if (i == dir.size() || (dir[i] == '/' && i > 0)) {
            part = dir.substr(0, i);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
    }
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The digest of the "specinfo" sortgen has just written, as C for sorter.c; nothing when there is
// no "specinfo" (the sorter then refuses to sort for want of one).
std::string specinfo_digest_line(const std::string &dir)
{
    std::string bytes;
    if (!read_whole_file(dir + "/specinfo", bytes))
        return "";
    char line[96];
    std::snprintf(line, sizeof line, "const unsigned long long %s = 0x%016llxULL;\n", specinfo_digest_name,
                  static_cast<unsigned long long>(specinfo_digest(bytes)));
    return line;
}

bool readable(const std::string &path)
{
    return access(path.c_str(), R_OK) == 0;
}

int compile_sorter(const std::string &dir, const args &user_files)
{
    {
        std::ofstream c(dir + "/sorter.c");
        c << "/* The generated sort program, compiled as one unit with the runtime's header. */\n"
             "#include \"cdata.sort\"\n#include \"ccode.sort\"\n";
        c << specinfo_digest_line(dir);
        if (!c) {
            complain("cannot write " + dir + "/sorter.c");
            return sortgen_failed;
        }
    }
    std::string compiler = from_env("CC", TARVIK_C_COMPILER);
    args objects;
    if (!compile_user_files(user_files, compiler, include_dir(), dir, objects))
        return sortgen_failed;
    // The generated C keeps a list's count in its first pointer, as on the 32-bit systems the
    // language was made for; those casts are sound for counts up to 256 and not worth a warning.
    // It reaches its words through casts of one pointer type to another, so it is compiled
    // without strict aliasing; that also keeps each command's loads, and a division that may
    // trap on them, from moving ahead of the store of its line number, which a crash report names.
    // Integer arithmetic wraps round (-fwrapv): a counter that passes the top of its range goes on
    // from the bottom the same way in every sort, which the adding up of counter arrays over the
    // shares of a parallel sort relies on.
    args cc = {compiler, "-std=gnu89", "-O2", "-fno-strict-aliasing", "-fwrapv", "-Wno-int-to-pointer-cast",
               "-Wno-pointer-to-int-cast", "-I" + include_dir(), "sorter.c"};
    cc.insert(cc.end(), objects.begin(), objects.end());
    args link = {"-o", "sorter", "-L" + lib_dir(), "-ltarvik_sort", "-lstdc++", "-lm",
                 // The plug-ins the sorter loads bind to its host symbols by name.
                 "-rdynamic", "-ldl", "-pthread"};
    cc.insert(cc.end(), link.begin(), link.end());
    std::string extra = TARVIK_SORTER_LINK_FLAGS;
    if (!extra.empty())
        cc.push_back(extra);
    // The compiler's messages are shown as they are, and read for routines nothing defines.
    std::string log_path = dir + "/cc-messages.txt";
    int status = run_program(cc, dir, {}, log_path);
    std::string log;
    read_whole_file(log_path, log);
    std::fputs(log.c_str(), stderr);
    if (status != 0) {
        report_undefined(dir, log);
        complain("the C compiler failed on the generated program (status " + std::to_string(status) + ")");
        return sortgen_failed;
    }
    return 0;
}

} // namespace

int build_command(const args &a)
{
    args options, names, user_files;
    bool has_l = false;
    for (size_t i = 0; i < a.size(); i++) {
        const std::string &s = a[i];
        if (s == "--help")   // -h is sortgen's version option
            return help_status;
        if (s == "--user") {
            if (i + 1 == a.size() || !readable(a[i + 1])) {
                complain(i + 1 == a.size() ? "--user needs a file" : "cannot read --user file " + a[i + 1]);
                return usage_status;
            }
            user_files.push_back(absolute(a[++i]));
        } else if (s.size() > 1 && s[0] == '-') {
            options.push_back(s);
            has_l = has_l || s.compare(0, 2, "-l") == 0;
        } else {
            names.push_back(s);
        }
    }
    if (names.size() != 2) {
        complain("build needs a sort program and a directory");
        return usage_status;
    }
    std::string program = absolute(names[0]), dir = absolute(names[1]);
    if (!readable(program)) {
        complain("cannot read sort program " + names[0]);
        return usage_status;
    }
    if (!make_dirs(dir)) {
        complain("cannot create directory " + names[1]);
        return usage_status;
    }
    args sortgen = {from_env("TARVIK_SORTGEN", executable_directory() + "/sortgen")};
    if (!has_l)
        sortgen.push_back("-l" + dir);    // sortgen wants at least one option
    sortgen.insert(sortgen.end(), options.begin(), options.end());
    int status = run_program(sortgen, dir, program);
    if (status != 0 && status != sortgen_warnings) {
        complain("sortgen stopped with status " + std::to_string(status) + "; no sorter built");
        return status < 0 ? sortgen_failed : status;
    }
    int cc = compile_sorter(dir, user_files);
    return cc ? cc : status;
}

namespace {

// The sorter's option for a long option of `tarvik sort`, or the option itself.
std::string sorter_option(const std::string &s)
{
    if (s == "--input")
        return "-i";
    if (s == "--basedir")
        return "-d";
    if (s == "--trace")
        return "-t";
    return s;
}

// The sorter runs in DIR: an output file ("K=FILE", "K:FILE" or "FILE") is named absolutely.
std::string absolute_output(const std::string &v)
{
    size_t digits = v.find_first_not_of("0123456789");
    bool numbered = digits != std::string::npos && digits > 0 && (v[digits] == ':' || v[digits] == '=');
    std::string file = numbered ? v.substr(digits + 1) : v;
    if (file.empty())
        return v;   // the sorter refuses it
    return numbered ? v.substr(0, digits + 1) + absolute(file) : absolute(file);
}

// "NAME=IMAGE": the sorter runs in DIR, so the image is named absolutely.
std::string drive_with_absolute_image(const std::string &v)
{
    size_t eq = v.find('=');
    if (eq == std::string::npos || eq + 1 == v.size())
        return v;   // the sorter checks it
    return v.substr(0, eq + 1) + absolute(v.substr(eq + 1));
}

// The sorter finds the plug-ins beside this command unless the environment says otherwise.
void export_plugin_dir()
{
    const char *env = std::getenv("TARVIK_PLUGIN_DIR");
    if (!env || !*env)
        setenv("TARVIK_PLUGIN_DIR", lib_dir().c_str(), 1);
}

// -j N (--jobs N, -jN), --shard K/N and --shard-dir D into the plan: 1 when the option at i
// was one (i moved past its value), 0 when not, -1 when its value is missing or wrong.
int share_option(const args &a, size_t &i, sort_plan &plan)
{
    const std::string &s = a[i];
    bool jobs = s == "-j" || s == "--jobs" || (s.size() > 2 && s.compare(0, 2, "-j") == 0);
    if (!jobs && s != "--shard" && s != "--shard-dir")
        return 0;
    std::string value = jobs && s.size() > 2 && s[1] == 'j' ? s.substr(2) : i + 1 < a.size() ? a[++i] : "";
    if (s == "--shard") {
        plan.shard = value;
    } else if (s == "--shard-dir") {
        plan.shard_dir = value;
    } else {
        char *end;
        long n = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end || n < 1 || n > 1024) {
            complain("-j needs a number of sorters from 1 to 1024, not " + value);
            return -1;
        }
        plan.jobs = static_cast<int>(n);
    }
    if (value.empty()) {
        complain(s + " needs a value");
        return -1;
    }
    return 1;
}

constexpr int not_shared = -100;

// A sort cut into shares when -j or --shard asks for it, or by default when it is worth it;
// not_shared for one sorter over the whole input.
int sort_in_shares(const sort_plan &plan)
{
    if (!plan.shard_dir.empty() && plan.shard.empty()) {
        complain("--shard-dir needs --shard K/N");
        return usage_status;
    }
    if (plan.jobs > 1 || !plan.shard.empty()) {
        std::string why = why_not_shared(plan);
        if (!why.empty()) {
            complain("the sort cannot be cut into shares: " + why + "; sort with -j 1");
            return usage_status;
        }
        return plan.shard.empty() ? parallel_sort(plan, plan.jobs) : shard_sort(plan);
    }
    int jobs = plan.jobs ? plan.jobs : default_jobs(plan);
    return jobs > 1 ? parallel_sort(plan, jobs) : not_shared;
}

} // namespace

int sort_command(const args &a)
{
    args options, names;
    sort_plan plan;
    for (size_t i = 0; i < a.size(); i++) {
        const std::string s = sorter_option(a[i]);
        if (help_option(s))
            return help_status;
        if (int taken = share_option(a, i, plan); taken != 0) {
            if (taken < 0)
                return usage_status;
        } else if (s.compare(0, 9, "--output=") == 0) {
            options.push_back("--output=" + absolute_output(s.substr(9)));
        } else if (s.size() > 2 && s.compare(0, 2, "-o") == 0) {
            options.push_back("-o" + absolute_output(s.substr(2)));
        } else if (s.size() > 1 && s[0] == '-') {
            options.push_back(s);
            if ((s == "-b" || s == "-i" || s == "-t" || s == "--output-handler" || s == "--max-file-size" ||
                 s == "--output-trace" || s == "--source" || s == "--source-port") &&
                i + 1 < a.size())
                options.push_back(a[++i]);
            if (s == "-d" && i + 1 < a.size())
                options.push_back(absolute(a[++i]));
            if (s == "--drive" && i + 1 < a.size())
                options.push_back(drive_with_absolute_image(a[++i]));
            if ((s == "-o" || s == "--output") && i + 1 < a.size())
                options.push_back(absolute_output(a[++i]));
        } else {
            names.push_back(s);
        }
    }
    if (names.empty()) {
        complain("sort needs a directory");
        return usage_status;
    }
    std::string dir = absolute(names[0]);
    std::string sorter = dir + "/sorter";
    if (access(sorter.c_str(), X_OK) != 0) {
        complain("no sorter in " + names[0] + "; run tarvik build first");
        return usage_status;
    }
    args run = {sorter};
    run.insert(run.end(), options.begin(), options.end());
    for (size_t i = 1; i < names.size(); i++) {
        if (!readable(names[i])) {
            complain("cannot read data file " + names[i]);
            return 1;
        }
        run.push_back(absolute(names[i]));
        plan.files.push_back(absolute(names[i]));
    }
    export_plugin_dir();
    plan.dir = dir;
    plan.options = options;
    if (int status = sort_in_shares(plan); status != not_shared)
        return status;
    int status = run_program(run, dir);
    return status < 0 ? usage_status : status;
}

} // namespace tarvik
