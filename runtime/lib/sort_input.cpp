#include "sort_input.h"

#include <glob.h>

#include <atomic>
#include <memory>

#include "block_reader.h"
#include "plugin_input.h"
#include "services.h"
#include "tarvik-unix.h"
#include "unpack.h"

extern "C" {
int current_stream = 1;
int pass_through;
int linenumber;
char linenumber_file[TVK_LINENUMBER_FILE_LENGTH];
}

namespace tarvik {

void (*input_block_hook)();

namespace {

struct input_file {
    std::string path;
    long first, last;
};

std::vector<input_file> files;
size_t next_file;
int runfile_number;           // 1-based index of the file being read
int block_length = default_block_length;
std::unique_ptr<block_source> source;
std::vector<uint16_t> words;
input_totals totals;
volatile std::sig_atomic_t stop_requested;
std::atomic<bool> stop_seen{false};   // the same, for the plug-in threads
plugin_area area;                      // the block from the input plug-in

void say(const std::string &text, int flag)
{
    sort_message(text.c_str(), flag);
}

bool has_wildcards(const std::string &s)
{
    return s.find_first_of("*?[") != std::string::npos;
}

void add_entry(const run_entry &r)
{
    if (r.volume != "DISC") {
        say("skipping tape file " + r.volume + " " + r.file + ": no tape reader in this runtime\n", 0);
        return;
    }
    if (!has_wildcards(r.file)) {
        files.push_back({r.file, r.first, r.last});
        return;
    }
    glob_t g{};
    if (glob(r.file.c_str(), 0, nullptr, &g) == 0)
        for (size_t i = 0; i < g.gl_pathc; i++)
            files.push_back({g.gl_pathv[i], r.first, r.last});
    else
        files.push_back({r.file, r.first, r.last});   // reported when it fails to open
    globfree(&g);
}

bool open_next()
{
    source.reset();
    while (next_file < files.size()) {
        const input_file &f = files[next_file++];
        runfile_number = static_cast<int>(next_file);
        std::string error;
        source = open_disc_source(f.path, block_length, error, &stop_requested);
        if (source)
            return true;
        totals.file_errors++;
        say("cannot open data file " + f.path + ": " + error + "\n", 1);
    }
    return false;
}

// One block from the current file: 1 with a block to sort, 0 at the file's end.
int read_one()
{
    const input_file &f = files[next_file - 1];
    for (;;) {
        block_result r = source->next(words);
        long n = source->block_number();
        std::string at = source->name() + " block " + std::to_string(n) + ": ";
        switch (r.status) {
        case block_status::ok:
            if (n < f.first)
                continue;
            if (f.last > 0 && n > f.last)
                return 0;
            return 1;
        case block_status::filler:
            totals.filler++;
            continue;
        case block_status::corrupt:
            totals.bad_blocks++;
            badblocks++;
            say(at + r.message + "; block skipped\n", 1);
            continue;
        case block_status::truncated:
            totals.bad_blocks++;
            badblocks++;
            say(at + r.message + "; rest of the file ignored\n", 1);
            return 0;
        case block_status::error:
            totals.file_errors++;
            say("cannot read data file " + source->name() + ": " + r.message + "\n", 1);
            return 0;
        case block_status::end:
            return 0;
        }
    }
}

} // namespace

void input_configure(const std::vector<run_entry> &runs, int length)
{
    files.clear();
    next_file = 0;
    runfile_number = 0;
    source.reset();
    totals = {};
    stop_requested = 0;
    stop_seen.store(false);
    block_length = length;
    for (const run_entry &r : runs)
        add_entry(r);
}

std::vector<run_entry> input_configured_files()
{
    std::vector<run_entry> out;
    for (const input_file &f : files)
        out.push_back({"DISC", f.path, f.first, f.last});
    return out;
}

const input_totals &input_totals_now()
{
    return totals;
}

const std::vector<uint16_t> &input_current_words()
{
    return words;
}

void input_request_stop()
{
    stop_requested = 1;
    stop_seen.store(true);
}

bool input_stopped()
{
    return stop_seen.load();
}

// The blocks the translator refused count as bad blocks, as the built-in reader's do.
void input_add_plugin_counts(const plugin_counts &c)
{
    if (!plugin_input_active())
        return;
    totals.file_errors += c.file_errors;
    totals.bad_blocks += c.bad_blocks + badblocks;
}

} // namespace tarvik

using namespace tarvik;

namespace {

// A translated area of the input plug-in as the next block; its input blocks are counted here.
int plugin_block()
{
    if (stop_requested || !plugin_input_next(area)) {
        unpack_set_block(nullptr, 0);
        return 0;
    }
    totals.blocks += area.input_blocks;
    totals.bytes += area.input_bytes;
    runfile_number = area.runfile;
    words.swap(area.words);
    unpack_set_block(words.data(), words.size());
    if (input_block_hook)
        input_block_hook();
    return 1;
}

} // namespace

extern "C" int get_block(void)
{
    if (plugin_input_active())
        return plugin_block();
    for (;;) {
        if (stop_requested)
            break;
        if (!source && !open_next())
            break;
        if (read_one()) {
            totals.blocks++;
            totals.bytes += words.size() * 2;
            unpack_set_block(words.data(), words.size());
            if (input_block_hook)
                input_block_hook();
            return 1;
        }
        source.reset();
    }
    unpack_set_block(nullptr, 0);
    return 0;
}

extern "C" void pass_block(int stream)
{
    output_write_block(stream, words.data(), words.size());
}

extern "C" void sort_flush(void)
{
    unpack_clear_event();
}

extern "C" void event_sortword_init(int *runfile, int *block)
{
    *runfile = runfile_number;
    if (plugin_input_active())
        *block = static_cast<int>(area.block);
    else
        *block = source ? static_cast<int>(source->block_number()) : 0;
}
