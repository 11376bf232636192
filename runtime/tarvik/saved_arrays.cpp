/*
 * Combines the SAVE arrays that shard sorts leave in their "mapinfo" files for `tarvik merge`.
 * merge_arrays sorts the directories into shards (those with a start copy) and plain ones. It
 * takes the array list from the first shard's program files and checks every other directory
 * against the first shard's start values. combine_arrays then builds the new text. It reaches disk
 * in two steps: staged as ".merge" files beside OUT's, renamed into place later, or discarded when
 * the merge fails.
 */
#include "saved_arrays.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "mapinfo.h"

namespace tarvik {

const char *const start_arrays_name = "mapinfo.start";

namespace {

// An integer array's value as the sorter reads it from the file.
int32_t as_read(double v)
{
    // Out of int32 range, NaN included since both tests fail, gives INT32_MIN; inside it the cast
    // truncates toward zero, so 3.9 reads as 3 and -3.9 as -3.
    return v > -2147483649.0 && v < 2147483648.0 ? static_cast<int32_t>(v) : INT32_MIN;
}

// The error is prefixed with `whose`, so the message names the text that lacked the record: the
// start copy or "share k".
bool record_of(const std::string &text, const std::string &name, const std::string &whose, map_record &r,
               std::string &why)
{
    std::string error;
    if (find_map_record(text, name, r, error))
        return true;
    why = whose + ": " + error;
    return false;
}

bool same_values(const std::string &a, const std::string &b, const std::string &name)
{
    map_record ra, rb;
    std::string error;
    // A record missing from either text counts as a difference, so first_difference names that
    // array too.
    return find_map_record(a, name, ra, error) && find_map_record(b, name, rb, error) && ra.values == rb.values;
}

// The first array whose values differ between the two texts; "" when none does.
std::string first_difference(const std::vector<saved_array> &arrays, const std::string &a, const std::string &b)
{
    for (const saved_array &s : arrays)
        if (!same_values(a, b, s.name))
            return s.name;
    return "";
}

// Appends one text per directory in the order of `dirs`, so two calls on one directory leave
// ccode.sort at index 0 and cdata.sort at 1; stops at the first unreadable file.
bool read_each(const std::vector<std::string> &dirs, const char *file, std::vector<std::string> &texts,
               std::string &why)
{
    for (const std::string &d : dirs) {
        texts.emplace_back();
        if (!read_text_file(d + "/" + file, texts.back())) {
            why = "cannot read " + d + "/" + file;
            return false;
        }
    }
    return true;
}

} // namespace

bool combine_arrays(const std::vector<saved_array> &arrays, const std::string &start,
                    const std::vector<std::string> &ends, std::string &out, std::string &why)
{
    // Arrays that are not counters keep the first share's text as it is; ends.at(0) throws when
    // `ends` is empty.
    out = ends.at(0);
    for (const saved_array &a : arrays) {
        if (!a.counter)
            continue;
        map_record from, r;
        if (!record_of(start, a.name, "the arrays the shares started from", from, why))
            return false;
        std::vector<uint32_t> sum;
        for (double v : from.values)
            sum.push_back(static_cast<uint32_t>(as_read(v)));
        for (size_t k = 0; k < ends.size(); k++) {
            std::string share = "share " + std::to_string(k + 1);
            if (!record_of(ends[k], a.name, share, r, why))
                return false;
            if (r.values.size() != from.values.size()) {
                why = share + "'s array " + a.name + " has " + std::to_string(r.values.size()) + " values, not " +
                      std::to_string(from.values.size());
                return false;
            }
            // Unsigned arithmetic wraps modulo 2^32 as the sorter's adds do: start 10 with shares
            // ending at 15 and 12 gives 10 + 5 + 2 = 17.
            for (size_t i = 0; i < sum.size(); i++)
                sum[i] += static_cast<uint32_t>(as_read(r.values[i])) - static_cast<uint32_t>(as_read(from.values[i]));
        }
        std::string lines;
        for (uint32_t v : sum)
            lines += std::to_string(static_cast<int32_t>(v)) + "\n";
        // Looked up again in `out` because an earlier replace may have changed its length and
        // moved the offsets.
        if (!record_of(out, a.name, "share 1", r, why))
            return false;
        out.replace(r.data_begin, r.data_end - r.data_begin, lines);
    }
    return true;
}

bool merge_arrays(const std::string &out, const std::vector<std::string> &dirs, merged_arrays &m, std::string &why)
{
    std::vector<std::string> shards, plain, starts, ends, held;
    for (const std::string &d : dirs)
        (access((d + "/" + start_arrays_name).c_str(), F_OK) == 0 ? shards : plain).push_back(d);
    if (shards.empty())
        return true;
    std::vector<std::string> program;
    if (!read_each({shards[0]}, "ccode.sort", program, why) || !read_each({shards[0]}, "cdata.sort", program, why))
        return false;
    std::vector<saved_array> arrays;
    if (!saved_arrays_of(program[0], program[1], arrays, why)) {
        why = "the arrays of the shards cannot be combined: " + why;
        return false;
    }
    if (arrays.empty())
        return true;
    if (!read_each(shards, start_arrays_name, starts, why) || !read_each(shards, "mapinfo", ends, why) ||
        !read_each(plain, "mapinfo", held, why))
        return false;
    // Each shard must have started from the first shard's values, or its differences would be
    // added to another base.
    for (size_t k = 1; k < shards.size(); k++)
        if (std::string name = first_difference(arrays, starts[0], starts[k]); !name.empty()) {
            why = shards[k] + " started from other values of the array " + name + " than " + shards[0];
            return false;
        }
    for (size_t k = 0; k < plain.size(); k++)
        if (std::string name = first_difference(arrays, starts[0], held[k]); !name.empty()) {
            why = plain[k] + " holds other values of the array " + name +
                  " than the shards started from, so their counts cannot be added to it";
            return false;
        }
    if (!combine_arrays(arrays, starts[0], ends, m.mapinfo, why))
        return false;
    m.any = true;
    m.start = starts[0];
    // OUT keeps a start copy when it does not exist yet or already has one, so it can be merged
    // again as a shard; otherwise the install removes OUT's start copy.
    m.keep_start = access(out.c_str(), F_OK) != 0 || access((out + "/" + start_arrays_name).c_str(), F_OK) == 0;
    return true;
}

namespace {

std::string staged(const std::string &path)
{
    return path + ".merge";
}

} // namespace

bool stage_merged_arrays(const std::string &out, const merged_arrays &m, std::string &why)
{
    if (!m.any)
        return true;
    bool ok = write_text_file(staged(out + "/mapinfo"), m.mapinfo) &&
              (!m.keep_start || write_text_file(staged(out + "/" + start_arrays_name), m.start));
    if (!ok) {
        why = "cannot write the combined arrays beside " + out + "/mapinfo";
        // Removes both staged names, so a partial write leaves nothing behind.
        discard_merged_arrays(out);
    }
    return ok;
}

bool install_merged_arrays(const std::string &out, const merged_arrays &m, std::string &why)
{
    if (!m.any)
        return true;
    std::string mapinfo = out + "/mapinfo", start = out + "/" + start_arrays_name;
    bool ok = std::rename(staged(mapinfo).c_str(), mapinfo.c_str()) == 0 &&
              (m.keep_start ? std::rename(staged(start).c_str(), start.c_str()) == 0
                            : unlink(start.c_str()) == 0 || errno == ENOENT);
    if (!ok)
        why = "cannot put the combined arrays into " + mapinfo + ": " + std::strerror(errno);
    return ok;
}

// Errors are ignored, so this is harmless when nothing was staged.
void discard_merged_arrays(const std::string &out)
{
    unlink(staged(out + "/mapinfo").c_str());
    unlink(staged(out + "/" + start_arrays_name).c_str());
}

} // namespace tarvik
