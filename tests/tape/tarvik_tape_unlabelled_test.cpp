// tarvik tape list on unlabelled tapes: files by position with their record counts and sizes,
// one tape mark between files, two at the end (data after them are not listed), and a damaged
// record reported as a fault.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tape_images.h"
#include "test_directory.h"

namespace {

using tape_images::filled;
using tape_images::mark;

// Result of one listing run: status is the exit code, or -1 when the process did not exit
// normally; out holds stdout and stderr together.
struct listing {
    int status;
    std::string out;
};

listing list(const std::string &image, const std::string &options, const std::string &dir)
{
    std::string out = dir + "/list.txt";
    // Runs through the shell, so options must begin with a space (for example " --json"); each
    // call overwrites list.txt in dir.
    int status = std::system((std::string(TVK_TARVIK) + " tape list " + image + options + " > " + out + " 2>&1").c_str());
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, s.str()};
}

TEST(tarvik_tape_unlabelled, files_and_record_sizes)
{
    tarvik_test::test_directory dir;
    std::string image = dir / "gs.tap";
    // Two files (three records, then one) separated by a mark; the double mark ends the tape, so
    // the 700-byte record after it must not be listed, giving "files 2".
    ASSERT_TRUE(tape_images::write_image(image, {filled(32768, 1), filled(200, 2), filled(1000, 3), mark,
                                                 filled(500, 4), mark, mark, filled(700, 5)}));
    listing l = list(image, "", dir.path());
    EXPECT_EQ(l.status, 0) << l.out;
    EXPECT_NE(l.out.find("unlabelled tape  files 2\n"), std::string::npos) << l.out;
    // File 1 has 3 records, smallest 200, largest 32768, and 32768 + 200 + 1000 = 33968 bytes in
    // all.
    EXPECT_NE(l.out.find("  1          3       200     32768        33968\n"), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("  2          1       500       500          500\n"), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("structure: clean"), std::string::npos) << l.out;

    l = list(image, " --json", dir.path());
    EXPECT_NE(l.out.find("{\"records\": 3, \"smallest\": 200, \"largest\": 32768, \"bytes\": 33968}"),
              std::string::npos)
        << l.out;
}

TEST(tarvik_tape_unlabelled, damaged_record_is_a_fault)
{
    tarvik_test::test_directory dir;
    std::string image = dir / "gs.tap";
    ASSERT_TRUE(tape_images::write_image(image, {filled(400, 1), filled(400, 2)}));
    // Cut the image inside its second record.
    std::string bytes;
    {
        std::ifstream in(image, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        bytes = s.str();
    }
    // Keeps only the first 508 bytes, so the first 400-byte record stays whole while the second is
    // cut short.
    std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes.substr(0, 408 + 100);
    listing l = list(image, "", dir.path());
    // Exit status 1 marks a fault, yet the intact first record is still listed.
    EXPECT_EQ(l.status, 1) << l.out;
    EXPECT_NE(l.out.find("  1          1       400       400          400\n"), std::string::npos) << l.out;
    // Both records sit in file 1 because no tape mark separates them.
    EXPECT_NE(l.out.find("fault: file 1 (file1): damaged image"), std::string::npos) << l.out;
}

} // namespace
