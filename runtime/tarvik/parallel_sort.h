// `tarvik sort -j N` and `tarvik sort --shard K/N`: a sort cut into deterministic shares of the
// input blocks, each share sorted by an ordinary sorter in a worker directory of its own.
#pragma once

#include <string>

#include "commands.h"

namespace tarvik {

struct sort_plan {
    std::string dir;         // the sort directory, absolute
    args options;            // the sorter's options
    args files;              // absolute; empty: runinfo
    int jobs = 0;            // -j; 0 when not given
    std::string shard;       // --shard K/N
    std::string shard_dir;   // --shard-dir; default DIR/shard-K
};

// The workers a sort without -j runs: the cores when there are several files or a large one and
// nothing asks for one sorter; 1 otherwise.
int default_jobs(const sort_plan &p);

// Why the plan cannot be cut into shares ("" when it can).
std::string why_not_shared(const sort_plan &p);

// N sorters over N shares, their spectra added into DIR under DIR's lock when all succeeded.
int parallel_sort(const sort_plan &p, int jobs);

// One share sorted into its shard directory, which `tarvik merge` adds up.
int shard_sort(const sort_plan &p);

// A directory that sorts as DIR does: a copy of its setup files, without its spectra and lock.
bool make_worker_directory(const std::string &dir, const std::string &worker, std::string &why);

} // namespace tarvik
