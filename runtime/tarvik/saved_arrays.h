// The arrays declared SAVE of shares sorted apart, combined as one sort over the whole input
// leaves them: a counter array's shares each add their counts to the values all of them started
// from; an array the commands never change ends as it started.
#pragma once

#include <string>
#include <vector>

#include "array_uses.h"

namespace tarvik {

// A shard's copy of "mapinfo" as its sort started, from which `tarvik merge` takes what the
// shard's arrays counted.
extern const char *const start_arrays_name;

// `ends` are the shares' "mapinfo" texts at their end, every share started from `start`: the
// first share's text with each counter array's values start + the sum of (end - start), added
// in 32-bit wrap-around as the sorter adds; the other arrays as the first share wrote them.
// False with the reason when a record is missing or differs in size.
bool combine_arrays(const std::vector<saved_array> &arrays, const std::string &start,
                    const std::vector<std::string> &ends, std::string &out, std::string &why);

// What `tarvik merge OUT DIR...` writes into OUT besides the spectra.
struct merged_arrays {
    bool any = false;          // nothing to write when no shard holds SAVE arrays
    std::string mapinfo;       // the combined arrays
    std::string start;         // the values the shards started from
    bool keep_start = false;   // OUT stays a shard (a new directory, or a shard itself)
};

// The shards among `dirs` (those with a start copy) combined; a directory without one must hold
// the values the shards started from (the sort directory they were cut from). No shards: `any`
// false, the arrays left as they are. False with the reason when they cannot be combined.
bool merge_arrays(const std::string &out, const std::vector<std::string> &dirs, merged_arrays &m, std::string &why);
// The combined arrays are written in two steps around the saving of the spectra, so that a merge
// that fails leaves OUT's arrays and spectra as they were: staged beside OUT's files first
// (false with the reason), then renamed into place once the spectra are saved. A failed merge
// discards what it staged.
bool stage_merged_arrays(const std::string &out, const merged_arrays &m, std::string &why);
bool install_merged_arrays(const std::string &out, const merged_arrays &m, std::string &why);
void discard_merged_arrays(const std::string &out);

} // namespace tarvik
