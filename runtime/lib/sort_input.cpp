#include "sort_input.h"

#include <glob.h>

#include <deque>

#include "control.h"
#include "counter_random.h"
#include "host_interface.h"
#include "input_share.h"
#include "output_streams.h"
#include "services.h"
#include "tarvik-unix.h"
#include "unpack.h"

extern "C" {
int current_stream = 1;
int pass_through;
volatile int linenumber;
char linenumber_file[TVK_LINENUMBER_FILE_LENGTH];
}

namespace tarvik {

void (*input_block_hook)();
bool input_tell_layout;
rewind_request (*input_rewind_hook)(bool input_ended);

namespace {

struct input_file {
    std::string path;
    long first, last;
    std::string volume;
    bool skipped = false;   // the file lies outside this sort's share of the input
};

std::vector<input_file> files;
bool tape_entries_kept;
size_t next_file;
int runfile_number;           // 1-based index of the file being read
int block_length = default_block_length;
std::unique_ptr<block_source> source;
bool read_through;            // one source reads all the files (an input plug-in)
// The blocks of such a source while the run is to be read again, and those being read again.
bool keeping;
std::vector<std::vector<uint16_t>> kept;
// Where each kept block lay (run file, block), which keys its events' random numbers.
std::vector<std::pair<int, long>> kept_places;
std::deque<std::pair<int, long>> replay_places;
size_t kept_bytes;
bool kept_overflow;
std::deque<std::vector<uint16_t>> replay;
long source_blocks;           // input blocks the source has handed on
std::vector<uint16_t> words;
input_totals totals;

// The events unpacked since the last block was handed on belong to that block's file, whose
// counts are totals.files[block_file] (none when negative).
long block_file = -1;
long events_before, bad_events_before;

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
        // A tape file's name or pattern is the tape input plug-in's to look for on the volume.
        if (tape_entries_kept)
            files.push_back({r.file, r.first, r.last, r.volume});
        else
            say("skipping tape file " + r.volume + " " + r.file + ": tape files are read through a tape input "
                "plug-in (--input xsys_tape)\n", 0);
        return;
    }
    if (!has_wildcards(r.file)) {
        files.push_back({r.file, r.first, r.last, "DISC"});
        return;
    }
    glob_t g{};
    if (glob(r.file.c_str(), 0, nullptr, &g) == 0)
        for (size_t i = 0; i < g.gl_pathc; i++)
            files.push_back({g.gl_pathv[i], r.first, r.last, "DISC"});
    else
        files.push_back({r.file, r.first, r.last, "DISC"});   // reported when it fails to open
    globfree(&g);
}

// A run file through the disc reader: its blocks from first to last, and its place in the list.
class run_file_source : public block_source {
public:
    run_file_source(std::unique_ptr<block_source> disc, const input_file &f, int runfile)
        : disc_(std::move(disc)), first_(f.first), last_(f.last), runfile_(runfile)
    {
    }

    block_result next(std::vector<uint16_t> &words) override
    {
        if (first_ > 1 && disc_->block_number() == 0)
            disc_->skip_to(first_);
        for (;;) {
            block_result r = disc_->next(words);
            if (r.status != block_status::ok)
                return r;
            long n = disc_->block_number();
            if (n < first_)
                continue;
            if (last_ > 0 && n > last_)
                return {block_status::end, {}};
            return r;
        }
    }
    long block_number() const override { return disc_->block_number(); }
    const std::string &name() const override { return disc_->name(); }
    int runfile() const override { return runfile_; }
    std::string layout() const override { return disc_->layout(); }

private:
    std::unique_ptr<block_source> disc_;
    long first_, last_;
    int runfile_;
};

long counts_index(const std::string &name)
{
    for (size_t i = 0; i < totals.files.size(); i++)
        if (totals.files[i].name == name)
            return static_cast<long>(i);
    totals.files.push_back({});
    totals.files.back().name = name;
    return static_cast<long>(totals.files.size()) - 1;
}

file_counts &counts_of(const std::string &name)
{
    return totals.files[static_cast<size_t>(counts_index(name))];
}

// The run file of the source's last block, by its name in the list.
const std::string &current_file()
{
    if (runfile_number > 0 && static_cast<size_t>(runfile_number) <= files.size())
        return files[static_cast<size_t>(runfile_number) - 1].path;
    return source->name();
}

long events_sorted()
{
    long n = 0;
    for (int i = 0; i < TARVIK_MAX_STREAMS; i++)
        n += stats->events_read1[i];
    return n;
}

// Gives the events unpacked since the last block was handed on to that block's file.
void settle_events()
{
    long events = events_sorted(), bad = unpack_badevents;
    if (block_file >= 0) {
        file_counts &f = totals.files[static_cast<size_t>(block_file)];
        f.events += events - events_before;
        f.bad_events += bad - bad_events_before;
    }
    events_before = events;
    bad_events_before = bad;
}

// What a source counted itself (a translator reading all the files) is the source's, not a file's.
void count_source(const source_errors &e)
{
    if (e.bad_blocks == 0 && e.events == 0 && e.bad_events == 0)
        return;
    file_counts &f = counts_of(source->name());
    f.blocks += source_blocks;
    f.bad_blocks += e.bad_blocks;
    f.events += e.events;
    f.bad_events += e.bad_events;
}

// Adds what the source counted itself to the totals and lets it go.
void close_source()
{
    if (!source)
        return;
    settle_events();
    block_file = -1;
    source->finish();
    source_errors e = source->errors();
    count_source(e);
    source_blocks = 0;
    totals.file_errors += e.file_errors;
    totals.bad_blocks += e.bad_blocks;
    for (std::string &line : source->summary_lines())
        totals.source_lines.push_back(std::move(line));
    source.reset();
}

bool open_next()
{
    close_source();
    while (next_file < files.size()) {
        const input_file &f = files[next_file++];
        runfile_number = static_cast<int>(next_file);
        if (f.skipped)
            continue;
        std::string error;
        std::unique_ptr<block_source> disc = open_disc_source(f.path, block_length, error, input_stop_flag());
        if (disc) {
            if (input_tell_layout && !disc->layout().empty())
                say(f.path + ": " + disc->layout() + "\n", 0);
            source = std::make_unique<run_file_source>(std::move(disc), f, runfile_number);
            return true;
        }
        totals.file_errors++;
        say("cannot open data file " + f.path + ": " + error + "\n", 1);
    }
    return false;
}

// One block from the current source: 1 with a block to sort, 0 at the source's end.
int read_one()
{
    for (;;) {
        block_result r = source->next(words);
        std::string at = source->name() + " block " + std::to_string(source->block_number()) + ": ";
        switch (r.status) {
        case block_status::ok:
            return 1;
        case block_status::filler:
            totals.filler++;
            continue;
        case block_status::corrupt:
            counts_of(current_file()).bad_blocks++;
            totals.bad_blocks++;
            badblocks++;
            say(at + r.message + "; block skipped\n", 1);
            continue;
        case block_status::truncated:
        case block_status::misfit:
            counts_of(current_file()).bad_blocks++;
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

void input_keep_tape_entries(bool keep)
{
    tape_entries_kept = keep;
}

void input_configure(const std::vector<run_entry> &runs, int length)
{
    files.clear();
    next_file = 0;
    runfile_number = 0;
    source.reset();
    source_blocks = 0;
    totals = {};
    block_file = -1;
    events_before = events_sorted();
    bad_events_before = unpack_badevents;
    input_clear_stop();
    read_through = keeping = kept_overflow = false;
    kept.clear();
    kept_places.clear();
    kept_bytes = 0;
    replay.clear();
    replay_places.clear();
    block_length = length;
    for (const run_entry &r : runs)
        add_entry(r);
}

bool input_share(int k, int n, std::string &why)
{
    if (read_through || k < 1 || k > n) {
        why = "the input cannot be shared";
        return false;
    }
    std::vector<share_file> weights;
    for (const input_file &f : files)
        weights.push_back(share_file_of(f.path, f.first, f.last, block_length));
    std::vector<share_range> ranges = share_of(weights, k, n);
    for (size_t i = 0; i < files.size(); i++) {
        files[i].skipped = ranges[i].skipped;
        files[i].first = ranges[i].first;
        files[i].last = ranges[i].last;
    }
    return true;
}

std::vector<run_entry> input_configured_files()
{
    std::vector<run_entry> out;
    for (const input_file &f : files)
        if (!f.skipped)
            out.push_back({f.volume, f.path, f.first, f.last});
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

void input_read_through(std::unique_ptr<block_source> s)
{
    close_source();
    source = std::move(s);
    read_through = true;
    next_file = files.size();
    runfile_number = source->runfile();
}

void input_finish()
{
    close_source();
}

namespace {

void restart_event_counts()
{
    for (int i = 0; i < TARVIK_MAX_STREAMS; i++)
        stats->blocks_read1[i] = stats->events_read1[i] = 0;
    unpack_badevents = 0;
    events_before = bad_events_before = 0;
}

// The blocks the source has given are read again from the kept copies; its counts of blocks
// stand, those of events start anew.
bool replay_kept()
{
    if (kept_overflow) {
        say("the events of the autogain sample served the gain matching only: more than " +
                std::to_string(most_kept_bytes >> 20) + " MB of blocks to keep for reading them again\n", 1);
        return false;
    }
    settle_events();
    for (file_counts &f : totals.files)
        f.events = f.bad_events = 0;
    restart_event_counts();
    replay.assign(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    replay_places.assign(kept_places.begin(), kept_places.end());
    kept.clear();
    kept_places.clear();
    kept_bytes = 0;
    return true;
}

void keep(const std::vector<uint16_t> &block)
{
    if (kept_overflow)
        return;
    kept_bytes += block.size() * 2;
    if (kept_bytes > most_kept_bytes) {
        kept_overflow = true;
        kept.clear();
        kept_places.clear();
        return;
    }
    kept.push_back(block);
    kept_places.emplace_back(source->runfile(), source->block_number());
}

} // namespace

bool input_rewind()
{
    keeping = false;
    if (read_through)
        return replay_kept();
    close_source();
    next_file = 0;
    runfile_number = 0;
    totals = {};
    block_file = -1;
    restart_event_counts();
    badevents = badblocks = goodevents = 0;
    return true;
}

} // namespace tarvik

using namespace tarvik;

extern "C" int get_block(void)
{
    settle_events();
    if (input_block_hook)
        input_block_hook();   // the previous block's events are counted before a read that may wait
    rewind_request r = input_rewind_hook ? input_rewind_hook(false) : rewind_request::none;
    if (r == rewind_request::now)
        input_rewind();
    keeping = r == rewind_request::keep && read_through;
    for (;;) {
        if (input_stopped() || sort_refused())
            break;
        if (!replay.empty()) {
            words = std::move(replay.front());
            replay.pop_front();
            random_at_block(replay_places.front().first, replay_places.front().second);
            replay_places.pop_front();
            unpack_set_block(words.data(), words.size());
            return 1;
        }
        if (!source && !open_next()) {
            if (input_rewind_hook && input_rewind_hook(true) == rewind_request::now && input_rewind())
                continue;
            break;
        }
        if (read_one()) {
            if (keeping)
                keep(words);
            input_used u = source->used(words);
            totals.blocks += u.blocks;
            totals.bytes += u.bytes;
            source_blocks += u.blocks;
            runfile_number = source->runfile();
            // looked up again only when the blocks come from another file
            const std::string &file = current_file();
            if (block_file < 0 || totals.files[static_cast<size_t>(block_file)].name != file)
                block_file = counts_index(file);
            totals.files[static_cast<size_t>(block_file)].blocks += u.blocks;
            random_at_block(runfile_number, source->block_number());
            unpack_set_block(words.data(), words.size());
            if (input_block_hook)
                input_block_hook();
            return 1;
        }
        close_source();
    }
    unpack_set_block(nullptr, 0);
    return 0;
}

extern "C" void pass_block(int stream)
{
    output_write_events(stream, words.data(), words.size());
}

extern "C" void sort_flush(void)
{
    unpack_clear_event();
}

extern "C" void event_sortword_init(int *runfile, int *block)
{
    *runfile = runfile_number;
    *block = source ? static_cast<int>(source->block_number()) : 0;
}
