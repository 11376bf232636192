// LOOPIF's loops, compiled and run over word lists of known content: which elements pass,
// what NEWLISTX holds at each, and when LOOPFAIL runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "actions/emit.h"
#include "actions/list_tests.h"

namespace {

// The C program that wraps each generated loop: the list's data goes where VALUES stands, element
// k of the list sits at W[k], and W[0] holds the element count cast to a pointer. A first value
// below 0 sets W[0] to 0, so the list is empty. The other globals are the names the generated code
// and the body use.
const char head[] = R"(#include <stdio.h>
struct wordstruct { short header; short data; };
struct wordstruct *W[257], *NL[257], *W_d1l1_, words[8], wordx, *WORDX, *WORDX_ptr = &wordx;
int nlist1_1, iloop1_1, nloops_1;
int main(void)
{
    int i, j, k, n = 0;
    int values[] = {VALUES};
    for (k = 0; k < (int)(sizeof values / sizeof values[0]); k++) { words[k].data = values[k]; W[k + 1] = &words[k]; }
    W[0] = (struct wordstruct *)(long)(sizeof values / sizeof values[0]);
    if (values[0] < 0) W[0] = 0;
)";

class ListTests : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array; dir then
        // names the created directory.
        char pattern[] = "/tmp/list_tests_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // nesting, indent and expr_defines_count are globals the emit functions keep between
        // calls; resetting them stops one test's state from reaching the next.
        nesting = 0;
        indent = 1;
        expr_defines_count = 0;
    }
    void TearDown() override
    {
        ASSERT_EQ(std::system(("rm -rf " + dir).c_str()), 0);
    }
    template <typename Generate>
    static std::string text_of(Generate generate)
    {
        // The generate step writes through the global code_file, so pointing it at a temporary
        // file captures the text. Setting it back to null afterwards leaves no closed stream
        // behind for a later call.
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
    // What the program prints, with `values` the list's data (a first value below 0: empty list).
    std::string run(const std::string &values, const std::string &code)
    {
        std::string program = head;
        // 6 is the length of "VALUES".
        program.replace(program.find("VALUES"), 6, values);
        FILE *file = std::fopen((dir + "/loop.c").c_str(), "w");
        // The generated code follows the head, inside main, and the return and closing brace
        // finish main.
        std::fprintf(file, "%s%s\n    return 0;\n}\n", program.c_str(), code.c_str());
        std::fclose(file);
        // Because of &&, the program runs only if it compiled; its standard output goes to the out
        // file.
        std::string command = "cc -std=gnu89 -w -o " + dir + "/loop " + dir + "/loop.c && " + dir + "/loop > " +
                              dir + "/out";
        EXPECT_EQ(std::system(command.c_str()), 0) << dir << "/loop.c";
        std::string out;
        FILE *in = std::fopen((dir + "/out").c_str(), "r");
        // If the out file cannot be opened, the result is the empty string.
        for (int c; in && (c = std::fgetc(in)) != EOF;)
            out += static_cast<char>(c);
        if (in)
            std::fclose(in);
        return out;
    }
    // The list is named W, the array the head fills, so the generated code reads that data.
    static ListAxis word_list()
    {
        ListAxis axis;
        axis.name = "W";
        axis.kind = ListKind::Words;
        return axis;
    }
    std::string dir;
};

// The body prints the element that passed and the new list of the others.
const char body[] = R"(
    printf("%d:", W_d1l1_->data);
    for (k = 1; k <= (int)(long)NL[0]; k++) printf(" %d", NL[k]->data);
    printf("\n");
)";

// Greater than 2 passes 3 and 5 out of 1, 3, 5, 2; for each, NL holds the three other elements in
// their original order.
TEST_F(ListTests, ComparisonPassesElementsAndNewListHoldsTheOthers)
{
    std::string code = text_of([] {
        do_loopif_compare(word_list(), IfOperand{"2", OperandKind::Integer}, Comparison::GT, "NL");
        std::fputs(body, code_file);
        do_loopif_end();
    });
    EXPECT_EQ(run("1, 3, 5, 2", code), "3: 1 5 2\n5: 1 3 2\n");
    EXPECT_EQ(nesting, 0);
}

TEST_F(ListTests, LoopfailRunsWhenNoElementPassed)
{
    std::string code = text_of([] {
        // No body line runs for 1, 3 or for the empty list, so only the LOOPFAIL part prints. With
        // 12 passing once, "pass" prints once and "fail" not at all.
        do_loopif_compare(word_list(), IfOperand{"10", OperandKind::Integer}, Comparison::GT, "");
        std::fputs("    printf(\"pass\\n\");\n", code_file);
        do_loopfail();
        std::fputs("    printf(\"fail\\n\");\n", code_file);
        do_loopfail_end();
    });
    EXPECT_EQ(run("1, 3", code), "fail\n");
    EXPECT_EQ(run("-1", code), "fail\n");   // an empty list
    EXPECT_EQ(run("12, 3", code), "pass\n");
}

TEST_F(ListTests, ValidAndInvalidElements)
{
    std::string valid = text_of([] {
        do_loopif_valid(word_list(), "");
        std::fputs("    printf(\"v\");\n", code_file);
        do_loopif_end();
    });
    std::string invalid = text_of([] {
        do_loopif_invalid(word_list(), "");
        std::fputs("    printf(\"i\");\n", code_file);
        do_loopif_end();
    });
    // the second element is taken out of the event
    std::string drop = "W[2] = 0;\n";
    // With W[2] nulled, the valid loop runs for the two elements left and the invalid loop for the
    // one removed.
    EXPECT_EQ(run("1, 3, 5", drop + valid), "vv");
    EXPECT_EQ(run("1, 3, 5", drop + invalid), "i");
}

} // namespace
