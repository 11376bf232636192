// `tarvik slurm DIR FILE... --shards N [--partition P] [--submit [--wait]]`: a Slurm job array
// of N shard sorts and a merge job that runs when all of them have succeeded.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "commands.h"

namespace tarvik {
namespace {

// Given for bad command lines and a missing sorter; other failures give 1.
constexpr int usage_status = 2;

struct slurm_plan {
    std::string dir;
    args files;
    int shards = 0;
    std::string partition;
    bool submit = false, wait = false;
};

// Wraps s in single quotes for /bin/sh, each ' becoming '\'' (close, escaped quote, reopen): a'b
// becomes 'a'\''b'.
std::string quoted(const std::string &s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The running executable's path from /proc/self/exe, so the jobs run this same tarvik; "tarvik"
// from the PATH when readlink fails.
std::string this_tarvik()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : "tarvik";
}

std::string header(const slurm_plan &p, const std::string &name, const std::string &output)
{
    std::string h = "#!/bin/sh\n#SBATCH --job-name=" + name + "\n#SBATCH --output=" + output + "\n";
    // A partition line only when --partition was given.
    if (!p.partition.empty())
        h += "#SBATCH --partition=" + p.partition + "\n";
    return h;
}

std::string shards_script(const slurm_plan &p)
{
    // %a is Slurm's array task index, so each shard task writes its own log.
    std::string s = header(p, "tarvik-shards", p.dir + "/slurm/shard-%a.out");
    s += "#SBATCH --array=1-" + std::to_string(p.shards) + "\n";
    // The task id stays in double quotes so the shell expands it when the job runs: task 3 of 8
    // runs sort --shard 3/8.
    s += "exec " + quoted(this_tarvik()) + " sort --shard \"$SLURM_ARRAY_TASK_ID/" + std::to_string(p.shards) +
         "\" " + quoted(p.dir);
    for (const std::string &f : p.files)
        s += " " + quoted(f);
    return s + "\n";
}

// The shards are added to what DIR holds already, as a sort of DIR adds to its saved spectra.
std::string merge_script(const slurm_plan &p)
{
    std::string s = header(p, "tarvik-merge", p.dir + "/slurm/merge.out");
    std::string dir = quoted(p.dir);
    // Sets the script's arguments to DIR/shard-1 up to DIR/shard-N, the shard directories the
    // shard sorts write by default.
    s += "set --";
    for (int k = 1; k <= p.shards; k++)
        s += " " + quoted(p.dir + "/shard-" + std::to_string(k));
    // The test runs when the merge job starts, so DIR joins the sum only if it holds saved spectra
    // then.
    s += "\nif [ -f " + quoted(p.dir + "/spectra.tvk") + " ]; then set -- " + dir + " \"$@\"; fi\n";
    s += "exec " + quoted(this_tarvik()) + " merge " + dir + " \"$@\"\n";
    return s;
}

bool write_script(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::trunc);
    out << text;
    out.close();
    // The stream is checked after close, so a failed write or flush is caught before the script is
    // made executable.
    return out.good() && chmod(path.c_str(), 0755) == 0;
}

// Runs sbatch with --parsable and gives the job number it printed; empty when it failed.
std::string sbatch(const args &options, const std::string &script)
{
    // With --parsable sbatch prints the job number, followed by ";cluster" on a named cluster; the
    // id is cut at the first ';' or newline.
    std::string command = "sbatch --parsable";
    for (const std::string &o : options)
        command += " " + quoted(o);
    command += " " + quoted(script);
    // Flushes this process's buffered output so it appears before anything sbatch prints.
    std::fflush(nullptr);
    FILE *in = popen(command.c_str(), "r");
    if (!in)
        return "";
    char line[256] = {};
    std::string out;
    while (std::fgets(line, sizeof line, in))
        out += line;
    int status = pclose(in);
    // Any non-zero exit gives the empty result; with --wait sbatch exits with the job's status, so
    // a failed merge shows here too.
    if (status != 0)
        return "";
    std::string id = out.substr(0, out.find_first_of(";\n"));
    // Only a non-empty run of digits is taken as a job number.
    return id.find_first_not_of("0123456789") == std::string::npos && !id.empty() ? id : "";
}

bool parse(const args &a, slurm_plan &p, bool &help)
{
    args names;
    for (size_t i = 0; i < a.size(); i++) {
        if (help_option(a[i])) {
            help = true;
            return true;
        } else if (a[i] == "--shards" && i + 1 < a.size()) {
            char *end;
            long n = std::strtol(a[++i].c_str(), &end, 10);
            // Trailing text, values below 1 and above 100000 are refused: "8x", "0" and "" all
            // fail.
            if (*end || n < 1 || n > 100000)
                return false;
            p.shards = static_cast<int>(n);
        } else if (a[i] == "--partition" && i + 1 < a.size()) {
            p.partition = a[++i];
        } else if (a[i] == "--submit") {
            p.submit = true;
        } else if (a[i] == "--wait") {
            p.wait = true;
        } else if (!a[i].empty() && a[i][0] == '-') {
            return false;
        } else {
            names.push_back(a[i]);
        }
    }
    // DIR and at least one FILE are needed, --shards is required and --wait only goes with
    // --submit.
    if (names.size() < 2 || p.shards < 1 || (p.wait && !p.submit))
        return false;
    p.dir = absolute(names[0]);
    for (size_t i = 1; i < names.size(); i++)
        p.files.push_back(absolute(names[i]));
    return true;
}

int submit(const slurm_plan &p, const std::string &shards, const std::string &merge)
{
    // The shard array is submitted first, since the merge's dependency needs its job number.
    std::string array = sbatch({}, shards);
    if (array.empty()) {
        complain("slurm: sbatch refused " + shards);
        return 1;
    }
    // afterok on the array's job number waits for every task to succeed; --kill-on-invalid-dep
    // cancels the merge when one fails instead of leaving it pending.
    args merge_options = {"--dependency=afterok:" + array, "--kill-on-invalid-dep=yes"};
    if (p.wait)
        merge_options.push_back("--wait");
    std::string merged = sbatch(merge_options, merge);
    if (merged.empty()) {
        complain("slurm: the merge job failed or sbatch refused it (shard jobs " + array + "); see " + p.dir +
                 "/slurm/*.out");
        return 1;
    }
    std::printf("shard jobs %s_[1-%d], merge job %s\n", array.c_str(), p.shards, merged.c_str());
    std::printf("follow them with: squeue -j %s,%s; sacct -j %s,%s\n", array.c_str(), merged.c_str(), array.c_str(),
                merged.c_str());
    std::printf("the merged spectra are in %s when the merge job has ended\n", p.dir.c_str());
    return 0;
}

} // namespace

int slurm_command(const args &a)
{
    slurm_plan p;
    bool help = false;
    if (!parse(a, p, help)) {
        complain("slurm needs DIR FILE... --shards N [--partition P] [--submit [--wait]]");
        return usage_status;
    }
    if (help)
        return help_status;
    // A sorter is looked for in DIR only; the scripts never build one.
    if (access((p.dir + "/sorter").c_str(), X_OK) != 0) {
        complain("no sorter in " + p.dir + "; run tarvik build first");
        return usage_status;
    }
    std::string jobs = p.dir + "/slurm";
    // An existing slurm directory is reused, and a second run overwrites its scripts.
    if (mkdir(jobs.c_str(), 0777) != 0 && errno != EEXIST) {
        complain("cannot create " + jobs + ": " + std::strerror(errno));
        return 1;
    }
    std::string shards = jobs + "/shards.sh", merge = jobs + "/merge.sh";
    if (!write_script(shards, shards_script(p)) || !write_script(merge, merge_script(p))) {
        complain("cannot write the job scripts in " + jobs);
        return 1;
    }
    if (p.submit)
        return submit(p, shards, merge);
    std::printf("job scripts written: %s, %s\n", shards.c_str(), merge.c_str());
    std::printf("submit them with:\n  array=$(sbatch --parsable %s)\n  sbatch --dependency=afterok:$array %s\n",
                shards.c_str(), merge.c_str());
    std::printf("or run tarvik slurm again with --submit\n");
    return 0;
}

} // namespace tarvik
