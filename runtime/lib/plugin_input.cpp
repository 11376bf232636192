#include "plugin_input.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "host_interface.h"
#include "input_stop.h"
#include "tarvikcntl.h"

namespace tarvik {
namespace {

// Host buffers per stream: 2 MiB for files. An on-line source gets 8 MiB, 40 ms at 200 MB/s:
// the reader then empties the acquisition's ring (10 ms at that rate) into them while the
// translator and the sort catch up, instead of losing blocks whenever they fall behind for a
// moment. A waiting thread is woken only when the other side has done a stretch of work, not at
// every block: small blocks would otherwise cost two thread switches each.
constexpr int file_buffers = 64;
constexpr int online_buffers = 256;
constexpr size_t wake_after = file_buffers / 2;
// Translated areas waiting for the sort loop. A translator that waits for room is woken when half
// of them are taken, not at each one, so that it translates a few areas for each wake.
constexpr size_t full_areas = 8;
// The translator stops starting events past this many words; the area holds one more event of
// the largest size and the terminator.
constexpr size_t area_limit = 8192;
constexpr size_t area_words = area_limit + TARVIK_MAX_TRANSLATED_EVENT_WORDS + TARVIK_TERMINATOR_WORDS;
constexpr auto poll = std::chrono::milliseconds(100);
constexpr auto flush_after = std::chrono::milliseconds(250);
// Sent to the reading thread to end a read that waits for data (a pipe) when the input ends.
constexpr int wake_signal = SIGUSR2;

struct host_buffer {
    std::vector<char> bytes = std::vector<char>(TARVIK_MAX_BLOCK_LENGTH);
    buffer_state state = FREE;
    int offset = 0, nbytes = 0, runfile = 0;
    long block = 0;
};

struct stream_state {
    int number = 1;
    std::mutex lock;
    // Each thread waits on its own condition, so that a wake meant for one leaves the others be.
    std::condition_variable reader_wake, translator_wake, loop_wake;
    std::vector<host_buffer> buffers;
    std::vector<int> free_list;       // FREE, OLD or INVALID buffers
    std::deque<int> ready;            // FULL buffers in the order they were read
    int current = -1;                 // the buffer the translator is clearing
    bool reader_waits = false, translator_waits = false, loop_waits = false;
    std::deque<plugin_area> areas;    // translated, for the sort loop
    std::vector<std::vector<uint16_t>> spare;
    bool reading_done = false, translating_done = false;
    std::atomic<bool> cancel{false};
    std::atomic<bool> reader_finished{false};
    plugin_counts counts;
    long pending_blocks = 0;          // taken up since the last area
    uint64_t pending_bytes = 0;
    int runfile = 0;
    long block = 0;
    // The translating thread's own: blocks handed to the translator in its current call, and
    // whether input_get_next_block ended that call early to hand over a part-filled area.
    long handed_in_call = 0;
    std::chrono::steady_clock::time_point call_started;
    bool flushed = false;
    std::thread reader, translator;
};

input_plugin_api api;
std::vector<plugin_file> files;
std::unique_ptr<stream_state> stream;   // stream 1, the one input stream

void wake_all(stream_state &s)
{
    s.reader_wake.notify_all();
    s.translator_wake.notify_all();
    s.loop_wake.notify_all();
}

bool halted(const stream_state &s)
{
    return s.cancel.load() || input_stopped();
}

void say(const std::string &text, int flag)
{
    sort_message((text + "\n").c_str(), flag);
}

void count_file_error(stream_state &s, const std::string &text)
{
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.counts.file_errors++;
    }
    say(text, 1);
}

// A buffer the reader may fill: never read, already translated, or refused. -1 once halted.
int acquire_free(stream_state &s)
{
    std::unique_lock<std::mutex> hold(s.lock);
    for (;;) {
        if (halted(s))
            return -1;
        if (!s.free_list.empty()) {
            int b = s.free_list.back();
            s.free_list.pop_back();
            s.buffers[static_cast<size_t>(b)].state = FILLING;
            return b;
        }
        if (s.translator_waits)
            s.translator_wake.notify_one();
        s.reader_waits = true;
        s.reader_wake.wait_for(hold, poll);
        s.reader_waits = false;
    }
}

// Hands a filled buffer to the translator; false when the file has no more blocks.
bool publish(stream_state &s, int b, int n, int offset, int runfile, long block)
{
    host_buffer &hb = s.buffers[static_cast<size_t>(b)];
    bool sound = n > 0 && offset >= 0 && offset % 2 == 0 && offset <= TARVIK_MAX_BLOCK_LENGTH &&
                 n <= TARVIK_MAX_BLOCK_LENGTH - offset;
    std::unique_lock<std::mutex> hold(s.lock);
    if (!sound) {
        hb.state = INVALID;
        s.free_list.push_back(b);
        if (n > 0)
            s.counts.bad_blocks++;
        hold.unlock();
        if (n > 0)
            say("input plug-in " + api.path + ": block " + std::to_string(block) + " with " +
                    std::to_string(n) + " bytes at offset " + std::to_string(offset) +
                    " does not fit the buffer; skipped", 1);
        return n > 0;
    }
    hb.state = FULL;
    hb.offset = offset;
    hb.nbytes = n;
    hb.runfile = runfile;
    hb.block = block;
    s.ready.push_back(b);
    if (s.translator_waits && s.ready.size() >= wake_after)
        s.translator_wake.notify_one();
    return true;
}

// The blocks of the file the plug-in has open, from first to last; false when the sort stops.
bool read_blocks(stream_state &s, const plugin_file &f, size_t index, const std::string &what)
{
    long block = 1;
    if (f.first > 1) {
        if (f.first > INT32_MAX || api.setpos(s.number, static_cast<int>(f.first)) != 0) {
            count_file_error(s, "cannot position " + what + " at block " + std::to_string(f.first));
            return true;
        }
        block = f.first;
    }
    for (; f.last <= 0 || block <= f.last; block++) {
        int b = acquire_free(s);
        if (b < 0)
            return false;
        int offset = 0;
        int n = api.read(s.number, s.buffers[static_cast<size_t>(b)].bytes.data(), &offset);
        if (n < 0 && !halted(s))
            count_file_error(s, "cannot read " + what + " through " + api.path);
        if (!publish(s, b, n, offset, static_cast<int>(index + 1), block))
            break;
    }
    return true;
}

bool is_tape(const plugin_file &f)
{
    return f.volume != "DISC";
}

// A name with a wildcard, or a list or span of names, may match several files of the volume.
bool many_files(const plugin_file &f)
{
    return f.path.find_first_of("*?,-") != std::string::npos;
}

// A tape entry: each file of the volume it names, in tape order. The plug-in works through a
// list or a pattern with the stream's record, which stays as the previous open left it; it
// answers -2 when the volume holds no further match.
void read_tape_entry(stream_state &s, size_t index)
{
    const plugin_file &f = files[index];
    if (!host_set_input_run(s.number, f.volume.c_str(), f.path.c_str())) {
        count_file_error(s, "tape volume or file name too long for the input plug-in: " + f.volume + " " + f.path);
        return;
    }
    for (int opened = 0; !halted(s); opened++) {
        int r = api.open(s.number);
        if (r != 0) {
            if (!halted(s) && (r != -2 || opened == 0))
                count_file_error(s, "cannot find " + f.path + " on tape " + f.volume + " through " + api.path);
            return;
        }
        bool go_on = read_blocks(s, f, index, "tape file " + f.path);
        api.close(s.number, 0);
        if (!go_on || !many_files(f))
            return;
    }
}

void read_file(stream_state &s, const plugin_file &f, size_t index)
{
    if (is_tape(f) != (input_handler_type == TAPE_HANDLER)) {
        say("skipping " + (is_tape(f) ? "tape file " + f.volume + " " : "disc file ") + f.path + ": " + api.path +
                " does not read " + (is_tape(f) ? "tapes" : "disc files"), 0);
        return;
    }
    if (is_tape(f)) {
        read_tape_entry(s, index);
        return;
    }
    // An on-line source reads no file: its stream is opened without a name.
    const std::string what = f.path.empty() ? std::string("the on-line source") : "data file " + f.path;
    if (!host_set_input_file(s.number, f.path.c_str())) {
        count_file_error(s, "data file name too long for the input plug-in: " + f.path);
        return;
    }
    if (api.open(s.number) != 0) {
        if (!halted(s))
            count_file_error(s, "cannot open " + what + " through " + api.path);
        return;
    }
    read_blocks(s, f, index, what);
    api.close(s.number, 0);
}

// An on-line source (a network handler) given no files is read once, until it ends or the sort
// is stopped; it keeps polling while input_run_state says so.
void read_all(stream_state &s)
{
    if (files.empty() && input_handler_type == NET_HANDLER) {
        input_run_state = 5;
        read_file(s, plugin_file{}, 0);
    }
    for (size_t i = 0; i < files.size() && !halted(s); i++)
        read_file(s, files[i], i);
    api.flush(s.number, 0);
    std::lock_guard<std::mutex> hold(s.lock);
    s.reading_done = true;
    s.reader_finished.store(true);
    wake_all(s);
}

void on_wake_signal(int) {}

// A handler without SA_RESTART, so that the signal ends a waiting read with EINTR.
void install_wake_handler()
{
    struct sigaction sa {};
    sa.sa_handler = on_wake_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(wake_signal, &sa, nullptr);
}

// Interrupts the reader's read until it has returned from its last call into the plug-in.
void end_reader(stream_state &s)
{
    host_cancel_reads(true);
    input_run_state = 0;
    while (!s.reader_finished.load()) {
        pthread_kill(s.reader.native_handle(), wake_signal);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    s.reader.join();
    host_cancel_reads(false);
}

// An on-line source may be slow: the events translated in a call go to the sort a quarter of a
// second after its first block at the latest, rather than when the area is full, which at a few
// blocks a second would take a minute. The call is ended as at the end of the input, and the
// translator is called again.
bool flush_due(const stream_state &s)
{
    return s.handed_in_call > 0 && input_handler_type == NET_HANDLER &&
           std::chrono::steady_clock::now() - s.call_started >= flush_after;
}

// An on-line source may be idle for a while: the translator's call then ends with what it has
// translated, so that those events are sorted (and saved) without waiting for more data.
bool online_source()
{
    return input_handler_type == NET_HANDLER;
}

bool reading_over(stream_state &s)
{
    std::lock_guard<std::mutex> hold(s.lock);
    return s.reading_done || halted(s);
}

// input_get_next_block of the host: the translator's current buffer is done with; the next
// full one becomes current. 0 at the end of the input.
int next_block(int number)
{
    stream_state *s = stream.get();
    if (!s || number != s->number)
        return 0;
    std::unique_lock<std::mutex> hold(s->lock);
    if (s->current >= 0) {
        s->buffers[static_cast<size_t>(s->current)].state = OLD;
        s->free_list.push_back(s->current);
        s->current = -1;
        if (s->free_list.size() >= wake_after && s->reader_waits)
            s->reader_wake.notify_one();
    }
    for (;;) {
        if (flush_due(*s)) {
            s->flushed = true;
            inptr = inend = nullptr;
            return 0;
        }
        if (!s->ready.empty() || s->reading_done || halted(*s))
            break;
        if (s->reader_waits)
            s->reader_wake.notify_one();
        s->translator_waits = true;
        s->translator_wake.wait_for(hold, poll);
        s->translator_waits = false;
        if (s->ready.empty() && online_source())
            break;      // the events translated so far go to the sort now, not when data comes
    }
    if (s->ready.empty() || halted(*s)) {
        inptr = inend = nullptr;
        return 0;
    }
    int b = s->ready.front();
    s->ready.pop_front();
    host_buffer &hb = s->buffers[static_cast<size_t>(b)];
    hb.state = CLEARING;
    s->current = b;
    inptr = reinterpret_cast<uint16_t *>(hb.bytes.data() + hb.offset);
    inend = inptr + hb.nbytes / 2;
    input_blocks_read++;
    if (s->handed_in_call++ == 0)
        s->call_started = std::chrono::steady_clock::now();
    s->counts.blocks++;
    s->counts.bytes += static_cast<uint64_t>(hb.nbytes);
    s->pending_blocks++;
    s->pending_bytes += static_cast<uint64_t>(hb.nbytes);
    s->runfile = hb.runfile;
    s->block = hb.block;
    return 1;
}

// An area for the translator once the sort loop has room for one more; false when cancelled.
bool take_area(stream_state &s, std::vector<uint16_t> &out)
{
    std::unique_lock<std::mutex> hold(s.lock);
    while (s.areas.size() >= full_areas && !s.cancel.load()) {
        s.translator_waits = true;
        s.translator_wake.wait_for(hold, poll);
        s.translator_waits = false;
    }
    if (s.cancel.load())
        return false;
    if (!s.spare.empty()) {
        out = std::move(s.spare.back());
        s.spare.pop_back();
    }
    out.resize(area_words);
    return true;
}

void push_area(stream_state &s, std::vector<uint16_t> &out)
{
    std::lock_guard<std::mutex> hold(s.lock);
    plugin_area a;
    a.words = std::move(out);
    a.runfile = s.runfile;
    a.block = s.block;
    a.input_blocks = s.pending_blocks;
    a.input_bytes = s.pending_bytes;
    s.pending_blocks = 0;
    s.pending_bytes = 0;
    s.areas.push_back(std::move(a));
    if (s.loop_waits)
        s.loop_wake.notify_one();
}

void translate_all(stream_state &s)
{
    std::vector<uint16_t> out;
    while (take_area(s, out)) {
        s.handed_in_call = 0;
        s.flushed = false;
        int n = api.translate(s.number, out.data(), out.data() + area_limit);
        if (n <= 0 && s.flushed)
            continue;   // the blocks of a flushed call gave no event
        if (n == 0 && online_source() && !reading_over(s))
            continue;   // an idle on-line source: nothing translated this time
        if (n <= 0)
            break;
        if (n % 2 || static_cast<size_t>(n) / 2 > area_words) {
            say("input plug-in " + api.path + " returned " + std::to_string(n) +
                    " bytes for an area of " + std::to_string(area_words * 2) + "; input ended", 1);
            std::lock_guard<std::mutex> hold(s.lock);
            s.counts.file_errors++;
            break;
        }
        out.resize(static_cast<size_t>(n) / 2);
        push_area(s, out);
    }
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.current >= 0) {
        s.buffers[static_cast<size_t>(s.current)].state = OLD;
        s.free_list.push_back(s.current);
    }
    s.current = -1;
    s.translating_done = true;
    wake_all(s);
}

bool init_plugin(const plugin_settings &settings, std::string &error)
{
    host_reset();
    host_control().input_trace = settings.input_trace;
    if (!host_set_input_drive(1, settings.drive.c_str())) {
        error = "tape drive name too long (at most 31 characters): " + settings.drive;
        return false;
    }
    int r = api.init();
    if (r != 1) {
        error = "input plug-in " + api.path + ": input_handler_init returned " + std::to_string(r);
        return false;
    }
    if (settings.block_length > 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%d", settings.block_length);
        api.command(INPUT_COMMAND_BLOCK_LENGTH, text);
    }
    r = api.translator_init();
    std::fflush(stdout);
    if (r < 0) {
        error = "input plug-in " + api.path + ": the translator could not start (status " +
                std::to_string(r) + "); see " + basedir + "/.tarvik.cf";
        // The plug-ins keep the configuration path in 128 characters.
        if (std::strlen(basedir) + std::strlen("/.tarvik.cf") >= 128)
            error += ", whose path is too long for the plug-in: name a shorter base directory";
        return false;
    }
    return true;
}

} // namespace

bool plugin_input_start(const input_plugin_api &plugin, const std::vector<plugin_file> &list,
                        const plugin_settings &settings, std::string &error)
{
    plugin_input_finish();
    stream.reset();
    api = plugin;
    files = list;
    if (!init_plugin(settings, error))
        return false;
    input_streams_supported_by_handler = 1;
    stream = std::make_unique<stream_state>();
    size_t buffers = input_handler_type == NET_HANDLER ? online_buffers : file_buffers;
    stream->buffers.resize(buffers);
    for (size_t i = buffers; i-- > 0;)
        stream->free_list.push_back(static_cast<int>(i));
    host_set_next_block(next_block);
    install_wake_handler();
    stream_state &s = *stream;
    s.reader = std::thread(read_all, std::ref(s));
    s.translator = std::thread(translate_all, std::ref(s));
    return true;
}

bool plugin_input_next(plugin_area &area)
{
    stream_state *s = stream.get();
    if (!s)
        return false;
    std::unique_lock<std::mutex> hold(s->lock);
    if (area.words.capacity() > 0)
        s->spare.push_back(std::move(area.words));
    area.words.clear();
    while (s->areas.empty() && !s->translating_done && !input_stopped()) {
        s->loop_waits = true;
        s->loop_wake.wait_for(hold, poll);
        s->loop_waits = false;
    }
    if (s->areas.empty())
        return false;
    area = std::move(s->areas.front());
    s->areas.pop_front();
    if (s->translator_waits && s->areas.size() <= full_areas / 2)
        s->translator_wake.notify_one();
    return true;
}

void plugin_input_finish()
{
    stream_state *s = stream.get();
    if (!s)
        return;
    s->cancel.store(true);
    {
        std::lock_guard<std::mutex> hold(s->lock);
        wake_all(*s);
    }
    if (s->reader.joinable())
        end_reader(*s);
    if (s->translator.joinable())
        s->translator.join();
    host_set_next_block(nullptr);
}

plugin_counts plugin_input_counts()
{
    stream_state *s = stream.get();
    if (!s)
        return {};
    std::lock_guard<std::mutex> hold(s->lock);
    return s->counts;
}

unsigned long long plugin_input_skipped()
{
    return stream && api.skipped_blocks ? api.skipped_blocks(stream->number) : 0;
}

namespace {

// The threads' output areas, one block at a time, for the sort loop.
class plugin_source : public block_source {
public:
    explicit plugin_source(std::string name) : name_(std::move(name)) {}
    ~plugin_source() override { plugin_input_finish(); }

    block_result next(std::vector<uint16_t> &words) override
    {
        if (!plugin_input_next(area_))
            return {block_status::end, {}};
        words.swap(area_.words);
        return {block_status::ok, {}};
    }
    long block_number() const override { return area_.block; }
    const std::string &name() const override { return name_; }
    int runfile() const override { return area_.runfile; }
    input_used used(const std::vector<uint16_t> &) const override
    {
        return {area_.input_blocks, area_.input_bytes};
    }
    void finish() override { plugin_input_finish(); }

    // The blocks the translator refused count as bad blocks, as the disc reader's do.
    source_errors errors() const override
    {
        plugin_counts c = plugin_input_counts();
        source_errors e;
        e.file_errors = c.file_errors;
        e.bad_blocks = c.bad_blocks + badblocks;
        e.events = goodevents;
        e.bad_events = badevents;
        return e;
    }

    // The translator's own counts; the disc reader has none.
    std::vector<std::string> summary_lines() const override
    {
        char line[128];
        std::snprintf(line, sizeof line, "Good events %d, bad events %d, bad blocks %d", goodevents, badevents,
                      badblocks);
        std::vector<std::string> lines{line};
        if (api.skipped_blocks)
            lines.push_back("Blocks skipped by the source " + std::to_string(plugin_input_skipped()));
        return lines;
    }

private:
    std::string name_;
    plugin_area area_;
};

} // namespace

std::unique_ptr<block_source> open_plugin_source(const input_plugin_api &plugin, const std::vector<plugin_file> &list,
                                                 const plugin_settings &settings, std::string &error)
{
    if (!plugin_input_start(plugin, list, settings, error))
        return nullptr;
    return std::make_unique<plugin_source>(plugin.path);
}

} // namespace tarvik
