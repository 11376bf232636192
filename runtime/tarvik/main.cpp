// `tarvik`: builds a sorter from a sort program, runs it over data files and shows spectra.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands.h"

namespace tarvik {

// Every message goes to the standard error as one line with the tarvik: prefix.
void complain(const std::string &text)
{
    std::fprintf(stderr, "tarvik: %s\n", text.c_str());
}

// Joins a relative path to the current directory without normalising it. For example, runs/a in
// /data gives /data/runs/a. When getcwd fails, the path comes back unchanged.
std::string absolute(const std::string &path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf))
        return path;
    return std::string(buf) + "/" + path;
}

// Runs argv in a child process and waits for it. It returns -1 when fork or waitpid fails, 128
// plus the signal when the child was killed (SIGKILL, 9, gives 137), and the exit status
// otherwise. A child that cannot redirect, change directory or exec exits with 127.
int run_program(const args &argv, const std::string &dir, const std::string &stdin_path,
                const std::string &stderr_path)
{
    // Flushes every stdio buffer before forking, so the child does not carry a copy of pending
    // output and write it a second time.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (!stdin_path.empty()) {
            int fd = open(stdin_path.c_str(), O_RDONLY);
            if (fd < 0 || dup2(fd, 0) < 0)
                _exit(127);
            close(fd);
        }
        if (!stderr_path.empty()) {
            // A stderr file is truncated and created with mode 0644, so each run replaces the
            // previous run's messages.
            int fd = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 2) < 0)
                _exit(127);
            close(fd);
        }
        if (!dir.empty() && chdir(dir.c_str()) != 0)
            _exit(127);
        std::vector<char *> v;
        for (const std::string &s : argv)
            v.push_back(const_cast<char *>(s.c_str()));
        v.push_back(nullptr);
        // execvp searches PATH for argv[0]. It returns only on failure, and _exit then ends the
        // child without running the parent's exit handlers or flushing its buffers.
        execvp(v[0], v.data());
        std::fprintf(stderr, "tarvik: cannot run %s: %s\n", v[0], std::strerror(errno));
        _exit(127);
    }
    int status;
    // Retries a wait that a signal interrupted; any other failure returns -1.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

} // namespace tarvik

namespace {

// Each command with its usage line and what it does; `tarvik --help` shows them all, `tarvik CMD
// --help` the command's own.
struct command {
    const char *name;
    // Returns the exit status, or help_status to have dispatch print this entry's synopsis and
    // about text and return 0.
    int (*run)(const tarvik::args &);
    const char *synopsis;
    const char *about;
};

// Looked up by exact name, first match. The order here is the order of the full usage text.
const command commands[] = {
    {"build", tarvik::build_command, "tarvik build [SORTGEN-OPTIONS] PROGRAM.sort DIR [--user FILE...]\n",
     "build    compiles the sort program with sortgen in DIR and links DIR/sorter\n"
     "         (options such as -s or -l/path are passed to sortgen); --user FILE\n"
     "         (.c, .o or .a, repeatable) links the routines of USER statements\n"},
    {"sort", tarvik::sort_command, "tarvik sort [-j N | --shard K/N [--shard-dir D]] [SORTER-OPTIONS] DIR [FILE...]\n",
     "sort     runs DIR/sorter in DIR over the files, or over the DISC entries of\n"
     "         DIR/runinfo; -c clears the saved spectra, -q is quiet, -b BYTES sets\n"
     "         the block length; --output K=FILE (-o) writes output stream K\n"
     "         (1-4; FILE alone: 1) to FILE, FILE.001, ... of at most\n"
     "         --max-file-size BYTES each (default 2G), through the output\n"
     "         plug-in of --output-handler [K=]PLUGIN (e.g. eurogam_cz_out),\n"
     "         traced at --output-trace N;\n"
     "         --input PLUGIN reads through an input plug-in (e.g. xsys_disc; an\n"
     "         on-line one without files runs until the source ends or tarvik stop),\n"
     "         --basedir DIR holds its .tarvik.cf (default DIR), --trace N\n"
     "         its trace level; through a tape plug-in (xsys_tape) the TAPE\n"
     "         entries of runinfo are sorted, from the drive of --drive NAME[=IMAGE]\n"
     "         (default st0; IMAGE: a tape image file read in its place);\n"
     "         -j N runs N sorters over shares of the files' blocks (default: the\n"
     "         cores, for several files or a large one), --shard K/N sorts the K-th\n"
     "         share into DIR/shard-K (or --shard-dir D) for tarvik merge;\n"
     "         --source HOST and --source-port PORT name an on-line plug-in's\n"
     "         data server (xsys_net)\n"},
    {"stop", tarvik::stop_command, "tarvik stop DIR [--timeout SECONDS]\n",
     "stop     stops the sort running in DIR as SIGTERM does, and waits until it\n"
     "         has saved its spectra (at most 60 s, or --timeout)\n"},
    {"spectra", tarvik::spectra_command,
     "tarvik spectra DIR [NAME [--format F -o FILE]], tarvik spectra DIR --watch NAME [--count N],\n"
     "       tarvik spectra DIR --sym4d FILE [--gate A,B,C]\n",
     "spectra  lists the spectra of DIR (a running sort's as they are now), or prints\n"
     "         one as text; --watch prints its total and rate every second (N times);\n"
     "         --format\n"
     "         txt, csv, spe (1-D), mat or m4b (2-D matrices) writes it for other\n"
     "         viewers, to FILE or standard output; --sym4d prints the projection of\n"
     "         an EXEC sym4d hypercube file (in DIR unless the path says otherwise),\n"
     "         or with --gate its spectrum in coincidence with channels A, B and C\n"},
    {"plot", tarvik::plot_command, "tarvik plot DIR NAME [-o FILE.png] [--log] [--range LO:HI]\n",
     "plot     draws a 1-D or 2-D spectrum into a PNG picture with gnuplot\n"
     "         (default DIR/NAME.png)\n"},
    {"merge", tarvik::merge_command, "tarvik merge OUT DIR...\n",
     "merge    adds the spectra of several sorts of one program into OUT, their\n"
     "         EXEC sym4d hypercubes into OUT's, and the SAVE arrays of shards\n"},
    {"slurm", tarvik::slurm_command, "tarvik slurm DIR FILE... --shards N [--partition P] [--submit [--wait]]\n",
     "slurm    writes a Slurm job array of N shard sorts and a merge job that\n"
     "         adds them into DIR when all have succeeded; --submit submits them\n"
     "         (--wait: until the merge has ended)\n"},
    {"serve", tarvik::serve_command,
     "tarvik serve DIR [--port P] [--listen ADDR] [--allow-gates] [--read-bytes N]\n",
     "serve    shows the spectra of DIR in a web page and as JSON, updated as a sort\n"
     "         counts them (port 8642, loopback unless --listen; --port 0 takes any\n"
     "         free port); --allow-gates lets the page save gates into the program's\n"
     "         gate maps (off loopback with the token printed at start); a view of\n"
     "         more than --read-bytes of counts (32 MiB) is read half at a time\n"},
    {"cz", tarvik::cz_command, "tarvik cz compress|decompress [-b BYTES] IN OUT, tarvik cz info FILE\n",
     "cz       compresses a data file through the eurogam_cz_out plug-in, writes a\n"
     "         compressed one back as BYTES-long blocks, or counts its blocks and bytes\n"},
    {"tape", tarvik::tape_command,
     "tarvik tape list IMAGE|DRIVE [--json], tarvik tape write IMAGE|DRIVE --volume NAME [--block N] [--record N] "
     "[TAPENAME=]FILE..., tarvik tape extract IMAGE|DRIVE NAME OUT\n",
     "tape     lists and checks a labelled tape or tape image (status 1 at a fault),\n"
     "         writes files onto a new or existing volume, copies one file out\n"},
};

// Prints every synopsis, the first after "usage: " and the rest indented to line up under it, then
// a blank line, then every about text.
void usage(FILE *to)
{
    const char *lead = "usage: ";
    for (const command &c : commands) {
        std::fprintf(to, "%s%s", lead, c.synopsis);
        lead = "       ";
    }
    std::fputc('\n', to);
    for (const command &c : commands)
        std::fputs(c.about, to);
}

void command_usage(const command &c)
{
    std::printf("usage: %s\n%s", c.synopsis, c.about);
}

bool is_help(const std::string &arg)
{
    return arg == "-h" || arg == "--help" || arg == "help";
}

// No command prints the full usage to the standard error with status 2. A command answering
// help_status has its own usage printed to the standard output, with status 0. A help word in
// place of a command prints the full usage to the standard output with status 0, and any other
// unknown word is an error with status 2.
int dispatch(int argc, char **argv)
{
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    std::string cmd = argv[1];
    tarvik::args rest(argv + 2, argv + argc);
    for (const command &c : commands) {
        if (cmd != c.name)
            continue;
        int status = c.run(rest);
        if (status != tarvik::help_status)
            return status;
        command_usage(c);
        return 0;
    }
    if (!is_help(cmd)) {
        tarvik::complain("unknown command " + cmd);
        usage(stderr);
        return 2;
    }
    usage(stdout);
    return 0;
}

} // namespace

// Output that could not be written (a full disc, a closed pipe) makes the command fail, whatever
// it did before.
int main(int argc, char **argv)
{
    int status = dispatch(argc, argv);
    // Output buffered by stdio may fail only at this flush; ferror catches a write that failed
    // earlier. A failure keeps the command's own nonzero status, or turns 0 into 1.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || std::fclose(stdout) != 0) {
        tarvik::complain(std::string("cannot write the standard output: ") + std::strerror(errno));
        return status ? status : 1;
    }
    return status;
}
