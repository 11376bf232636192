// End to end through the built yale_tape and gsphere_tape plug-ins, on tape images this test
// writes with known events (tape_runs.h): every block is read through the plug-in as the host
// would, every event translated, and the events and the good, bad and bad-block counts compared
// with the test's own. Yale: two files on a labelled volume; Gammasphere: little-endian,
// byte-swapped and mode-0 images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugin_loader.h"
#include "tape_runs.h"
#include "tarvikinput.h"
#include "tarvikstats.h"
#include "temp_dir.h"
#include "test_host.h"

namespace {

// Fixture for one tape run: a scratch directory, the tape image path inside it, and one buffer of
// the largest block length that read_run passes to the plug-in for every block.
struct tape_run : ::testing::Test {
    temp_dir dir;
    std::string image = dir.file("tape.tap");
    std::vector<char> buffer = std::vector<char>(TARVIK_MAX_BLOCK_LENGTH);

    void SetUp() override
    {
        // Clears the host's control block, block queue, counters and message log, so each test
        // starts from zero.
        test_host::reset();
        setenv("TARVIK_TAPE_WAIT", "0", 1);
        setenv("TARVIK_TAPE_TT0", image.c_str(), 1);
        test_host::set_basedir(dir.path.string());
    }
    // TearDown removes only TARVIK_TAPE_TT0, so TARVIK_TAPE_WAIT stays "0" for the rest of the
    // process.
    void TearDown() override { unsetenv("TARVIK_TAPE_TT0"); }

    // Zeroes the whole stream-1 data record before copying the names in with strcpy, so callers
    // must pass names that fit its fields.
    void name_run(const char *volume, const char *file)
    {
        datarec &r = test_host::control().input[0].data_record;
        std::memset(&r, 0, sizeof r);
        std::strcpy(r.vol_name, volume);
        std::strcpy(r.file_name, file);
        std::strcpy(test_host::control().input[0].device, "tt0");
    }

    // Opens the run file, reads it to its end and closes it; the number of blocks read.
    int read_run(input_plugin &p)
    {
        // Plug-in output is captured and attached to the expectations below, so it is shown only
        // when one of them fails.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int blocks = 0, n = 0, offset = 0;
        // The read loop runs only when open returns 0; if open fails, nothing is read, close is
        // not called and the count stays 0.
        int opened = p.open(1);
        if (opened == 0) {
            while ((n = p.read(1, buffer.data(), &offset)) > 0) {
                // Each block is queued in read order, so translate_all later sees the blocks
                // exactly as the host would have received them.
                test_host::queue_read_block(buffer.data(), offset, n);
                blocks++;
            }
            p.close(1, 0);
        }
        std::string errors = testing::internal::GetCapturedStderr();
        std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(opened, 0) << said << errors;
        EXPECT_EQ(n, 0) << said << errors;
        return blocks;
    }

    std::vector<eurogam_event> translate_all(input_plugin &p)
    {
        std::vector<eurogam_event> events;
        for (;;) {
            // Sized as 256 words up to the pointer passed second, plus one largest translated
            // event and the terminator, so output that runs past that pointer still fits.
            words out(256 + TARVIK_MAX_TRANSLATED_EVENT_WORDS + TARVIK_TERMINATOR_WORDS);
            int bytes = p.translate(1, out.data(), out.data() + 256);
            // The loop ends on 0 or less, which happens once the queued blocks are used up and the
            // host returns its end result (0 after reset).
            if (bytes <= 0)
                return events;
            datagen::eurogam_output o = datagen::unpack_eurogam(out.data(), bytes);
            // Every call's output must unpack with no error and end with its terminator.
            EXPECT_TRUE(o.error.empty() && o.terminated) << o.error;
            events.insert(events.end(), o.events.begin(), o.events.end());
        }
    }

    void expect_run(input_plugin &p, const expected_run &e)
    {
        std::vector<eurogam_event> got = translate_all(p);
        EXPECT_EQ(got.size(), e.events.size());
        // Compares only the common prefix, so a count mismatch still reports event differences
        // without indexing past the shorter list.
        for (size_t i = 0; i < std::min(got.size(), e.events.size()); i++)
            EXPECT_EQ(got[i], e.events[i]) << "event " << i;
        // goodevents, badevents and badblocks are host globals that the plug-in updates while
        // reading and translating.
        EXPECT_EQ(goodevents, static_cast<int>(e.events.size()));
        EXPECT_EQ(badevents, e.bad);
        EXPECT_EQ(badblocks, e.badblocks);
    }
};

// Each plug-in is loaded once per process and shared by both tests; any name other than
// "yale_tape" yields the Gammasphere plug-in.
input_plugin &plugin(const char *name)
{
    static input_plugin yale = load_input_plugin("yale_tape");
    static input_plugin gsphere = load_input_plugin("gsphere_tape");
    return std::string(name) == "yale_tape" ? yale : gsphere;
}

TEST_F(tape_run, yale_two_files_on_a_labelled_volume)
{
    input_plugin &p = plugin("yale_tape");
    ASSERT_TRUE(p.handle && p.error.empty()) << p.error;
    yale_source src;
    // Both files come from one random source in this order, so the first carries the fault blocks
    // and the second does not.
    yale_file first = yale_blocks(src, true), second = yale_blocks(src, false);
    write_volume("YALE01", {{"RUNA01", first}, {"RUNB02", second}});
    dir.write(".tarvik.cf", yale_wiring);

    testing::internal::CaptureStdout();
    ASSERT_EQ(p.init(), 1);
    EXPECT_EQ(p.translator_init(), 0);
    testing::internal::GetCapturedStdout();
    // The start banner must be the only message logged by init and translator_init.
    ASSERT_EQ(test_host::messages().size(), 1u);
    EXPECT_EQ(test_host::messages()[0].text, "Input: Starting Yale Tape handler ...\n");

    name_run("YALE01", "RUNA01");
    // One fewer block than written, while expect_run checks that the skipped block is counted in
    // badblocks.
    EXPECT_EQ(read_run(p), static_cast<int>(first.blocks.size()) - 1) << "the block with a byte count past its record";
    expect_run(p, first.expected);

    // Reset also zeroes the control block, so the run must be named again, and the second file's
    // counts stand apart from the first's.
    test_host::reset();
    name_run("YALE01", "RUNB02");
    EXPECT_EQ(read_run(p), static_cast<int>(second.blocks.size()));
    EXPECT_STREQ(test_host::control().input[0].data_record.last_file_name, "RUNB02");
    expect_run(p, second.expected);
    p.flush(1, 1);
}

// One Gammasphere image layout: a label for SCOPED_TRACE and the read mode written into the
// plug-in's devread.
struct gsphere_layout {
    const char *what;
    int mode;      // read mode; -1: the translator's own choice (prescan)
};

TEST_F(tape_run, gammasphere_images_in_every_layout)
{
    input_plugin &p = plugin("gsphere_tape");
    ASSERT_TRUE(p.handle && p.error.empty()) << p.error;
    // devread is looked up as an exported int and written directly to force the read mode.
    int *devread = reinterpret_cast<int *>(dlsym(p.handle, "devread"));
    ASSERT_NE(devread, nullptr);
    const gsphere_layout layouts[] = {{"little-endian, prescan", -1}, {"byte-swapped, prescan swapped", 3}, {"mode 0", 0}};
    for (const gsphere_layout &l : layouts) {
        SCOPED_TRACE(l.what);
        test_host::reset();
        gsphere_source src;
        expected_run expected;
        std::vector<bool> marks;
        std::vector<words> data = gsphere_tape(src, expected, marks);
        std::vector<std::string> records;
        for (size_t i = 0; i < data.size(); i++) {
            // In mode 0, each record is wrapped as a type-3 normal_record except index 2, the
            // 200-byte short record, which is written bare and big-endian.
            if (l.mode == 0)
                records.push_back(i == 2 ? big_endian(data[i]) : normal_record(3, data[i]));
            else
                records.push_back(l.mode == 3 ? big_endian(data[i]) : little_endian(data[i]));
        }
        if (l.mode == 0) {
            // The type-5 record is inserted with a matching false entry, because
            // write_gsphere_image takes each record's mark from the same index.
            records.insert(records.begin() + 1, normal_record(5, raw({{7, 1}}))); // not data
            marks.insert(marks.begin() + 1, false);
        }
        write_gsphere_image(image, records, marks);

        ASSERT_EQ(p.init(), 1);
        EXPECT_EQ(test_host::messages().at(0).text, "Input: Starting Gammasphere Tape handler ...\n");
        // Mode 0 skips translator_init. Mode -1 keeps whatever translator_init chose, and mode 3
        // overrides it after init.
        if (l.mode == 0) {
            *devread = 0; // as loaded: the translator's init has not run
        } else {
            EXPECT_EQ(p.translator_init(), 2);
            if (l.mode > 0)
                *devread = l.mode;
        }
        name_run("GS0001", "run1");
        // Four blocks in every layout: the short record and the mode-0 type-5 record are passed
        // over, and reading stops at the double tape mark before the last record.
        EXPECT_EQ(read_run(p), 4);
        expect_run(p, expected);
        p.flush(1, 1);
    }
}

} // namespace
