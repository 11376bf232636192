// The subcommands of `tarvik`; each returns the command's exit status.
#pragma once

#include <string>
#include <vector>

namespace tarvik {

struct stored_spectrum;

using args = std::vector<std::string>;

// What a command returns when it was asked for its usage (--help, or -h where -h means nothing
// else to it); `tarvik` then prints that usage on standard output and exits 0.
constexpr int help_status = -1;

inline bool help_option(const std::string &arg)
{
    return arg == "--help" || arg == "-h";
}

int build_command(const args &a);
int sort_command(const args &a);
int spectra_command(const args &a);
int export_command(const std::string &dir, const std::string &name, const std::string &format,
                   const std::string &output);
int plot_command(const args &a);
int merge_command(const args &a);
int cz_command(const args &a);
int tape_command(const args &a);
int stop_command(const args &a);
// Prints the total of spectrum NAME of DIR every second, `count` times (0: until interrupted).
int watch_command(const std::string &dir, const std::string &name, long count);
int slurm_command(const args &a);
int serve_command(const args &a);

// The saved spectra of a sort directory; false with a message when it has none or they cannot
// be read.
bool load_dir(const std::string &dir, std::vector<stored_spectrum> &all);
// The spectrum NAME (in any case) among those loaded from DIR; null with a message when there
// is none.
const stored_spectrum *find_spectrum(const std::string &dir, const std::vector<stored_spectrum> &all,
                                     const std::string &name);

// Runs a program in a directory, optionally with a file on standard input and its standard error
// into a file; returns its exit status, 128 + the signal when it was killed, or -1 when it could
// not be started.
int run_program(const args &argv, const std::string &dir, const std::string &stdin_path = {},
                const std::string &stderr_path = {});

std::string absolute(const std::string &path);

void complain(const std::string &text);   // one line on standard error, "tarvik: ..."

} // namespace tarvik
