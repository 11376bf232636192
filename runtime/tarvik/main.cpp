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

void complain(const std::string &text)
{
    std::fprintf(stderr, "tarvik: %s\n", text.c_str());
}

std::string absolute(const std::string &path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf))
        return path;
    return std::string(buf) + "/" + path;
}

int run_program(const args &argv, const std::string &dir, const std::string &stdin_path)
{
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
        if (!dir.empty() && chdir(dir.c_str()) != 0)
            _exit(127);
        std::vector<char *> v;
        for (const std::string &s : argv)
            v.push_back(const_cast<char *>(s.c_str()));
        v.push_back(nullptr);
        execvp(v[0], v.data());
        std::fprintf(stderr, "tarvik: cannot run %s: %s\n", v[0], std::strerror(errno));
        _exit(127);
    }
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

} // namespace tarvik

namespace {

void usage()
{
    std::fputs("usage: tarvik build [SORTGEN-OPTIONS] PROGRAM.sort DIR\n"
               "       tarvik sort [SORTER-OPTIONS] DIR [FILE...]\n"
               "       tarvik spectra DIR [NAME [--format F -o FILE]]\n"
               "       tarvik plot DIR NAME [-o FILE.png] [--log] [--range LO:HI]\n"
               "       tarvik merge OUT DIR...\n"
               "       tarvik cz compress|decompress [-b BYTES] IN OUT, tarvik cz info FILE\n"
               "\n"
               "build    compiles the sort program with sortgen in DIR and links DIR/sorter\n"
               "         (options such as -s or -l/path are passed to sortgen)\n"
               "sort     runs DIR/sorter in DIR over the files, or over the DISC entries of\n"
               "         DIR/runinfo; -c clears the saved spectra, -q is quiet, -b BYTES sets\n"
               "         the block length, -o K:FILE names output stream K's file;\n"
               "         --input PLUGIN reads through an input plug-in (e.g. xsys_disc),\n"
               "         --basedir DIR holds its .tarvik.cf (default DIR), --trace N\n"
               "spectra  lists the saved spectra of DIR, or prints one as text; --format\n"
               "         txt, csv, spe (1-D), mat or m4b (2-D matrices) writes it for other\n"
               "         viewers, to FILE or standard output\n"
               "plot     draws a 1-D or 2-D spectrum into a PNG picture with gnuplot\n"
               "         (default DIR/NAME.png)\n"
               "merge    adds the spectra of several sorts of one program into OUT\n"
               "cz       compresses a data file through the eurogam_cz_out plug-in, writes a\n"
               "         compressed one back as BYTES-long blocks, or counts its blocks and bytes\n",
               stderr);
}

} // namespace

static int dispatch(int argc, char **argv)
{
    if (argc < 2) {
        usage();
        return 2;
    }
    std::string cmd = argv[1];
    tarvik::args rest(argv + 2, argv + argc);
    if (cmd == "build")
        return tarvik::build_command(rest);
    if (cmd == "sort")
        return tarvik::sort_command(rest);
    if (cmd == "spectra")
        return tarvik::spectra_command(rest);
    if (cmd == "plot")
        return tarvik::plot_command(rest);
    if (cmd == "merge")
        return tarvik::merge_command(rest);
    if (cmd == "cz")
        return tarvik::cz_command(rest);
    if (cmd != "-h" && cmd != "--help" && cmd != "help")
        tarvik::complain("unknown command " + cmd);
    usage();
    return cmd == "-h" || cmd == "--help" || cmd == "help" ? 0 : 2;
}

// Output that could not be written (a full disc, a closed pipe) makes the command fail, whatever
// it did before.
int main(int argc, char **argv)
{
    int status = dispatch(argc, argv);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || std::fclose(stdout) != 0) {
        tarvik::complain(std::string("cannot write the standard output: ") + std::strerror(errno));
        return status ? status : 1;
    }
    return status;
}
