// The block handling of OUTPUT, compiled and run with a block of a few words: every event goes
// whole into one block, in order, also when its first parts were written before the block ran
// out; an event larger than a block is not written, and the events after it are.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "actions/emit.h"
#include "actions/output.h"
#include "options.h"
#include "semantics/formats.h"

namespace {

// Events carry their number in the single parameter at address 5 and in every group's first
// item; event n has the groups 1 to 5n MOD GROUPS of two items each, so that events of
// different lengths follow one another. put_block prints each block as
// its events, "number/length in bytes", and checks that the block kept its terminator inside.
const char head[] = R"(#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#define BLOCK 24
struct wordstruct { short header; short data; };
struct GA_struct { unsigned short group:8; unsigned short itemcount:6; unsigned short id:2;
                   unsigned short E; unsigned short T; };
void *simples[8]; int simples_found[9]; void *groups[16]; int groups_found[17];
int block[BLOCK];
int *outptr1 = block, *outend1 = block + BLOCK - 1; long outhwm1;
int *outtemp1, nout1, outevent1;
short *shortptr; struct wordstruct *stemp; int *longptr; int nloop1, nloop2;
int counts[4]; int *blocks_output = counts, *events_output = counts + 2;
int event_output_swap1(), event_output_end1(), event_output_truncate1();
void put_block(void *p, int stream)
{
    unsigned short *w = (unsigned short *) block;
    printf("block");
    while (w[0] == 0xffff && w[1] != 0 && w < (unsigned short *) (block + BLOCK)) {
        printf(" %d/%d", w[3], w[1]);
        w += w[1] / 2;
    }
    if (w >= (unsigned short *) (block + BLOCK) || w[0] != 0xffff || w[1] != 0) printf(" BAD");
    printf("\n");
    memset(block, 0x55, sizeof block);
    outptr1 = block;
}
void one_event(int number)
{
    int i, j, k, l, m, n, g, ngroups = number * 5 % GROUPS;
    static struct wordstruct single;
    static unsigned short data[16][4];
    single.header = 5; single.data = number;
    simples[5] = &single; simples_found[0] = 1; simples_found[1] = 5;
    groups_found[0] = ngroups;
    for (g = 1; g < 16; g++) groups[g] = 0;
    for (g = 1; g <= ngroups; g++) {
        data[g][0] = 0x4000 | 2 << 8 | g; data[g][1] = number; data[g][2] = g; data[g][3] = 0;
        groups[g] = data[g]; groups_found[g] = g;
    }
    outtemp1 = outptr1 + 1; nout1 = 0; outevent1 = 0;
    outhwm1 = (long) outend1;
    if (number) {
EVENT_CODE
    }
    if (nout1) event_output_end1();
}
STREAM_FUNCTIONS
int main(void)
{
    int number;
    for (number = 1; number <= 60; number++) one_event(number);
    if (outptr1 != block) { shortptr = (short *) outptr1; *shortptr++ = (short) 0xffff; *shortptr = 0; put_block(outptr1, 1); }
    return 0;
}
)";

class OutputBlocks : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/output_blocks_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        reset_semantic_tables();
        ASSERT_TRUE(define_group("GA", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {"E", "T"}, {16, 16}));
        clear_output_streams();
        indent = 1;
        expr_defines_count = 0;
    }
    void TearDown() override { ASSERT_EQ(std::system(("rm -rf " + dir).c_str()), 0); }

    template <typename Generate>
    static std::string text_of(Generate generate)
    {
        code_file = std::tmpfile();
        generate();
        std::string text;
        std::rewind(code_file);
        for (int c; (c = std::fgetc(code_file)) != EOF;)
            text += static_cast<char>(c);
        std::fclose(code_file);
        code_file = nullptr;
        return text;
    }

    // The blocks the program wrote, each as the numbers and lengths of its events.
    std::vector<std::string> run(const std::string &event_code, int groups)
    {
        std::string program = "#define GROUPS " + std::to_string(groups) + "\n" + head;
        program.replace(program.find("EVENT_CODE"), 10, event_code);
        std::string functions = text_of([] { write_output_stream_functions(); });
        program.replace(program.find("STREAM_FUNCTIONS"), 16, functions);
        FILE *file = std::fopen((dir + "/blocks.c").c_str(), "w");
        std::fputs(program.c_str(), file);
        std::fclose(file);
        std::string command = "cc -std=gnu89 -w -o " + dir + "/blocks " + dir + "/blocks.c && " + dir +
                              "/blocks > " + dir + "/out";
        EXPECT_EQ(std::system(command.c_str()), 0) << dir << "/blocks.c";
        std::vector<std::string> blocks;
        FILE *in = std::fopen((dir + "/out").c_str(), "r");
        char line[4096];
        while (in && std::fgets(line, sizeof line, in))
            blocks.push_back(line);
        if (in)
            std::fclose(in);
        return blocks;
    }

    // The events in the blocks, in order, as "number/length in bytes"; no block overfull.
    static std::vector<std::string> events_of(const std::vector<std::string> &blocks)
    {
        std::vector<std::string> events;
        for (const std::string &block : blocks) {
            EXPECT_EQ(block.find("BAD"), std::string::npos) << block;
            std::istringstream words(block.substr(5));
            for (std::string e; words >> e;)
                events.push_back(e);
        }
        return events;
    }

    // A block holds 22 words of events before its terminator.
    static void add_if_fits(std::vector<std::string> &events, int number, int words)
    {
        if (words > 1 && words <= 22)
            events.push_back(std::to_string(number) + "/" + std::to_string(4 * words));
    }

    std::string dir;
};

// The single parameter, then two words per group: an event of 11 groups is longer than a block.
TEST_F(OutputBlocks, WholeEventsGoIntoOneBlockEach)
{
    std::string code = text_of([] {
        do_output_start(1);
        do_output_event();
        do_output_end();
    });
    std::vector<std::string> blocks = run(code, 12);
    std::vector<std::string> expected;
    for (int number = 1; number <= 60; number++)
        add_if_fits(expected, number, 2 + 2 * (number * 5 % 12));
    EXPECT_EQ(events_of(blocks), expected);
    EXPECT_GT(blocks.size(), 10u);
}

// An event written by several statements, each group whole (two words) and then its subset of E
// (one word): the part written before the block ran out moves to the next block with the rest.
TEST_F(OutputBlocks, AnEventBuiltBySeveralStatementsMovesWholeToTheNextBlock)
{
    std::string code = text_of([] {
        do_output_start(1);
        do_output_param("GA", 1);
        do_output_group("GA", 1, {"E"});
        do_output_end();
    });
    std::vector<std::string> blocks = run(code, 8);
    std::vector<std::string> expected;
    for (int number = 1; number <= 60; number++)
        add_if_fits(expected, number, 1 + 3 * (number * 5 % 8));
    EXPECT_EQ(events_of(blocks), expected);
    EXPECT_GT(blocks.size(), 10u);
}

} // namespace
