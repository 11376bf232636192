// Test fixture: tape runs with known events for the yale_tape and gsphere_tape plug-ins, the
// blocks as they stand on tape and the Eurogam events translating them must give. Yale: files
// of a labelled volume with blocks that carry stale data after their byte count, a byte count
// past the record, a bad module number, a module cut by the byte count and an event ended by a
// module out of order. Gammasphere: junk before the first event, a short record, one tape mark
// mid-stream, a repeated detector and data after the double tape mark.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "eurogam_events.h"
#include "gsphere_events.h"
#include "korvalis.h"
#include "tape_images.h"

namespace {

using channels = std::vector<std::pair<int, int>>;
using datagen::eurogam_group;

std::string big_endian(const words &w)
{
    std::string s;
    for (uint16_t x : w) {
        s.push_back(static_cast<char>(x >> 8));
        s.push_back(static_cast<char>(x & 0xFF));
    }
    return s;
}

std::string little_endian(const words &w)
{
    std::string s;
    for (uint16_t x : w) {
        s.push_back(static_cast<char>(x & 0xFF));
        s.push_back(static_cast<char>(x >> 8));
    }
    return s;
}

void append(words &to, const words &w)
{
    to.insert(to.end(), w.begin(), w.end());
}

struct expected_run {
    std::vector<eurogam_event> events;
    int bad = 0, badblocks = 0;
};

// The host's side: every block read through the plug-in, then every event translated.

// ---- Yale ----

const char *const yale_wiring = "group 1 0:1 0:2 0:3 0:4\n"
                                "group 2 2:1 2:2\n"
                                "group 3 3:0 3:1 3:2 3:3\n"
                                "group 20 7:0 7:1 7:2 7:3 7:4 7:5 7:6 7:7\n";

struct yale_event {
    words raw;
    eurogam_event groups;
};

struct yale_source {
    std::mt19937 rng{20};
    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

    // Pairs of a group's items: each accepted, suppressed (time 0) or absent. The first pair of a
    // group marked `sure` is always accepted. Returns the channels (sa of item i is sa0 + i).
    channels pairs(int npairs, int sa0, int mask, bool sure, eurogam_event &groups, int group)
    {
        channels c;
        eurogam_group g{group, {}};
        for (int k = 0; k < npairs; k++) {
            int kind = sure && k == 0 ? 0 : pick(3);
            int e = 1 + pick(mask), t = 1 + pick(mask);
            if (kind == 0) {
                c.push_back({sa0 + 2 * k, e});
                c.push_back({sa0 + 2 * k + 1, t});
                g.words.push_back(static_cast<uint16_t>(e | k << 12));
                g.words.push_back(static_cast<uint16_t>(t));
            } else if (kind == 1) {
                c.push_back({sa0 + 2 * k, e});
            }
        }
        std::shuffle(c.begin(), c.end(), rng);
        if (!g.words.empty())
            groups.push_back(g);
        return c;
    }

    static words low(int vsn, const channels &c)
    {
        words w{static_cast<uint16_t>(0x8000 | (c.size() & 0xF) << 11 | vsn)};
        for (auto [sa, v] : c)
            w.push_back(static_cast<uint16_t>(sa << 11 | v));
        return w;
    }

    static words high(int vsn, const channels &c)
    {
        words w{static_cast<uint16_t>(0x8000 | (c.size() & 0xF) << 8 | vsn), 0x0F0F};
        for (auto [sa, v] : c)
            w.push_back(static_cast<uint16_t>(sa << 12 | v));
        return w;
    }

    // Module 0, then modules 2, 3 and 7 in increasing order, sometimes a module 24 to end it.
    yale_event event()
    {
        yale_event e;
        eurogam_event collected;
        append(e.raw, low(0, pairs(2, 1, 0x7FF, true, collected, 1)));
        if (pick(2)) {
            channels c = pairs(1, 1, 0x7FF, false, collected, 2);
            if (!c.empty())
                append(e.raw, low(2, c));
        }
        // Module 3 always follows: a module 0 right after a module 0 would go on with the same event.
        append(e.raw, low(3, pairs(2, 0, 0x7FF, true, collected, 3)));
        if (pick(2)) {
            channels c = pairs(4, 0, 0xFFF, false, collected, 20);
            if (!c.empty())
                append(e.raw, high(7, c));
        }
        if (pick(4) == 0) {
            uint16_t a = static_cast<uint16_t>(rng()), b = static_cast<uint16_t>(rng());
            append(e.raw, {0x8018, a, b});
            e.groups.push_back({255, {a, b}});
        }
        e.groups.insert(e.groups.end(), collected.begin(), collected.end());
        return e;
    }
};

constexpr int yale_record = 4096;

// A Yale tape record: the block header with its byte count, the data, then filler up to the
// record's length that holds a whole valid event, which must never be translated.
std::string yale_block(const words &data, int nbytes, const words &stale)
{
    words filler;
    while (data.size() + filler.size() < (yale_record - 24) / 2)
        append(filler, stale);
    filler.resize((yale_record - 24) / 2 - data.size());
    words all = data;
    append(all, filler);
    std::string header(24, '\0');
    std::memcpy(header.data(), "EBYEDATA", 8);
    for (int i = 0; i < 4; i++)
        header[20 + static_cast<size_t>(i)] = static_cast<char>(nbytes >> (24 - 8 * i));
    return header + big_endian(all);
}

// The blocks of one file and what translating them must give.
struct yale_file {
    std::vector<std::string> blocks;
    expected_run expected;
};

yale_file yale_blocks(yale_source &src, bool faults)
{
    yale_file f;
    const words stale = src.event().raw;
    for (int b = 0; b < 3; b++) {
        words data;
        for (int i = 0; i < 5; i++) {
            yale_event e = src.event();
            append(data, e.raw);
            f.expected.events.push_back(e.groups);
        }
        f.blocks.push_back(yale_block(data, static_cast<int>(data.size() * 2), stale));
    }
    if (!faults)
        return f;
    // A byte count past the record: the whole block is passed over.
    f.blocks.push_back(yale_block(src.event().raw, yale_record, stale));
    f.expected.badblocks++;
    // A bad module number: the event in progress and the rest of the block are lost.
    yale_event first = src.event(), broken = src.event();
    words data = first.raw;
    append(data, {broken.raw[0], 0x8014, 0x0001});
    append(data, src.event().raw);
    f.blocks.push_back(yale_block(data, static_cast<int>(data.size() * 2), stale));
    f.expected.events.push_back(first.groups);
    f.expected.bad++;
    // The byte count cuts the last event's module: it is dropped without a count.
    yale_event whole = src.event(), cut = src.event();
    data = whole.raw;
    append(data, cut.raw);
    f.blocks.push_back(yale_block(data, static_cast<int>((data.size() - 1) * 2), stale));
    f.expected.events.push_back(whole.groups);
    // Modules 0 and 7, then 3: module 3 begins an event of its own.
    data = yale_source::low(0, {{1, 11}, {2, 12}});
    append(data, yale_source::high(7, {{0, 70}, {1, 71}}));
    append(data, yale_source::low(3, {{0, 30}, {1, 31}}));
    f.blocks.push_back(yale_block(data, static_cast<int>(data.size() * 2), stale));
    f.expected.events.push_back({{1, {11, 12}}, {20, {70, 71}}});
    f.expected.events.push_back({{3, {30, 31}}});
    return f;
}

// Writes the files on a new labelled volume.
void write_volume(const std::string &volume, const std::vector<std::pair<std::string, yale_file>> &files)
{
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    ASSERT_EQ(atllabel(1, volume.c_str(), "tt0"), 0);
    ASSERT_EQ(atlmount(1, volume.c_str(), "tt0", 1), 0);
    for (const auto &[name, file] : files) {
        int blen = yale_record, rlen = yale_record;
        ASSERT_EQ(atlopen(1, name.c_str(), 1, &blen, &rlen, 0, nullptr), 0);
        for (const std::string &b : file.blocks)
            ASSERT_GT(atlwrite(1, b.data(), static_cast<int>(b.size())), 0);
        ASSERT_EQ(atlclose(1, 1, 0), 0);
    }
    ASSERT_EQ(atldismount(1, 0, 0), 0);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}


// ---- Gammasphere ----

struct gsphere_source {
    std::mt19937 rng{30};
    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

    // Distinct detectors: n of them from first to first + span - 1.
    words detectors(int n, int first, int span)
    {
        std::vector<int> all(static_cast<size_t>(span));
        for (int i = 0; i < span; i++)
            all[static_cast<size_t>(i)] = first + i;
        std::shuffle(all.begin(), all.end(), rng);
        words w;
        for (int i = 0; i < n; i++) {
            w.push_back(static_cast<uint16_t>(all[static_cast<size_t>(i)]));
            w.push_back(static_cast<uint16_t>(rng()));
        }
        return w;
    }

    gs_event event()
    {
        gs_event e;
        e.ge = detectors(pick(6), 1, 110);
        for (size_t i = 0; i < e.ge.size(); i += 2)
            e.ge[i] = static_cast<uint16_t>(e.ge[i] + 1000 * pick(40));
        e.protons = detectors(pick(3), 0, 10); // groups 121-130
        e.alphas = detectors(pick(3), 0, 700);
        if (pick(2))
            e.fma = {static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng())};
        e.nneutrons = pick(16);
        return e;
    }
};

// The events of one record, at least n and enough to make it longer than a record the library
// passes over, and what they must give; `end` adds the word count 0 that ends the record's
// events, with a false event after it.
words gsphere_record(gsphere_source &src, int n, std::vector<eurogam_event> &expected, bool end)
{
    words w;
    for (int i = 0; i < n || w.size() * 2 <= 256; i++) {
        gs_event e = src.event();
        append(w, raw(e));
        expected.push_back(translated(e));
    }
    if (end) {
        append(w, {0xFFFF, 0x0000});
        append(w, raw(src.event()));
    }
    return w;
}

// The data of an image: junk, records, a short record holding an event, a tape mark, more
// records, a duplicated detector, two tape marks and an event that must not be read.
std::vector<words> gsphere_tape(gsphere_source &src, expected_run &expected, std::vector<bool> &marks)
{
    std::vector<words> records;
    words first{0x1234, 0x0000, 0x7FFF};
    append(first, gsphere_record(src, 4, expected.events, true));
    records.push_back(first);
    records.push_back(gsphere_record(src, 6, expected.events, false));
    std::vector<eurogam_event> unseen;
    words small = raw({{5, 1}});
    small.resize(100, 0);
    records.push_back(small); // 200 bytes: not data
    records.push_back(gsphere_record(src, 5, expected.events, true));
    words dup = raw({{1005, 1, 5, 2}});
    append(dup, gsphere_record(src, 3, expected.events, false));
    expected.bad++;
    records.push_back(dup);
    records.push_back(gsphere_record(src, 4, unseen, false)); // after the double tape mark
    // One tape mark after the second record, two after the fifth.
    marks = {false, true, false, false, true, false};
    return records;
}

void write_gsphere_image(const std::string &path, const std::vector<std::string> &records, const std::vector<bool> &marks)
{
    std::vector<std::string> tape;
    for (size_t i = 0; i < records.size(); i++) {
        tape.push_back(records[i]);
        if (marks.at(i))
            tape.push_back(tape_images::mark);
        if (marks.at(i) && i == records.size() - 2)
            tape.push_back(tape_images::mark);
    }
    ASSERT_TRUE(tape_images::write_image(path, tape));
}

// A mode-0 record: the eleven header fields and a filler word, then the data, big-endian.
[[maybe_unused]] std::string normal_record(int type, const words &data)
{
    words w{static_cast<uint16_t>(type), 0, 1, 24, 0, 0, 0, 0, static_cast<uint16_t>(data.size()), 0, 0, 0};
    append(w, data);
    if (w.size() < 140)
        w.resize(140, 0); // longer than a record the library passes over
    return big_endian(w);
}

} // namespace
