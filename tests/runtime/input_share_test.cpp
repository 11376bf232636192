// The shares of a sort's input: every block of every file lies in exactly one share, whatever
// the number of shares, and a file that cannot be cut goes whole to one.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "input_share.h"

namespace {

using tarvik::share_file;

// A file that may be split by block; its blocks run from first to first + blocks - 1, from 1
// unless told otherwise.
share_file cut(long blocks, long first = 1)
{
    share_file f;
    f.first = first;
    f.blocks = blocks;
    f.divisible = true;
    return f;
}

// A file that goes to one share whole; blocks here serves only as its weight, and zero stands for
// a file that could not be opened.
share_file whole(long weight)
{
    share_file f;
    f.blocks = weight;
    return f;
}

struct share_case {
    const char *what;
    std::vector<share_file> files;
};

class shares : public testing::TestWithParam<share_case> {};

TEST_P(shares, cover_each_block_once)
{
    const share_case &c = GetParam();
    // For each count of 1 to 7 shares, every share k asks for its ranges, and the map counts how
    // often each block is read; afterwards every block must have been read exactly once.
    for (int n = 1; n <= 7; n++) {
        // (file, block) -> how many shares read it; a whole file counts as its block 0
        std::map<std::pair<size_t, long>, int> read;
        for (int k = 1; k <= n; k++) {
            std::vector<tarvik::share_range> r = tarvik::share_of(c.files, k, n);
            // share_of gives one range for each file, in the files' order, with skipped marking a
            // file that this share does not read.
            ASSERT_EQ(r.size(), c.files.size());
            for (size_t i = 0; i < r.size(); i++) {
                if (r[i].skipped)
                    continue;
                if (!c.files[i].divisible) {
                    read[{i, 0}]++;
                    continue;
                }
                // A range must stay within the file's own block numbers, which start at first and
                // not at 0.
                ASSERT_GE(r[i].first, c.files[i].first) << c.what << " " << k << "/" << n;
                ASSERT_LE(r[i].last, c.files[i].first + c.files[i].blocks - 1) << c.what << " " << k << "/" << n;
                for (long b = r[i].first; b <= r[i].last; b++)
                    read[{i, b}]++;
            }
        }
        for (size_t i = 0; i < c.files.size(); i++) {
            const share_file &f = c.files[i];
            if (!f.divisible) {
                // A file that cannot be cut must fall to exactly one share, whatever n is.
                EXPECT_EQ((read[{i, 0}]), 1) << c.what << ", file " << i << ", " << n << " shares";
            }
            for (long b = f.first; f.divisible && b < f.first + f.blocks; b++)
                EXPECT_EQ((read[{i, b}]), 1) << c.what << ", file " << i << " block " << b << ", " << n << " shares";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    inputs, shares,
    testing::Values(share_case{"one file cut into ranges", {cut(10)}},
                    share_case{"fewer blocks than shares", {cut(3)}},
                    share_case{"files of different sizes, one from block 5", {cut(4), cut(17, 5), cut(1)}},
                    share_case{"a compressed file among cut ones", {cut(6), whole(9), cut(2)}},
                    share_case{"a file that could not be opened (no weight)", {whole(0), cut(5)}}));

// 150 blocks over 3 shares come to 50 per share when counted over both files together, so shares
// are balanced across all files and not file by file.
TEST(shares, are_near_equal_in_blocks)
{
    std::vector<share_file> files = {cut(100), cut(50)};
    for (int k = 1; k <= 3; k++) {
        long n = 0;
        for (const tarvik::share_range &r : tarvik::share_of(files, k, 3))
            n += r.skipped ? 0 : r.last - r.first + 1;
        EXPECT_EQ(n, 50) << k;
    }
}

TEST(shares, parse_k_of_n)
{
    int k = 0, n = 0;
    EXPECT_TRUE(tarvik::parse_share("2/3", k, n));
    EXPECT_EQ(k, 2);
    EXPECT_EQ(n, 3);
    // k must lie from 1 to n, both numbers must be present and numeric, and nothing may follow n.
    for (const char *bad : {"0/3", "4/3", "3", "/3", "1/", "1/3x", "a/b", "-1/2"})
        EXPECT_FALSE(tarvik::parse_share(bad, k, n)) << bad;
}

} // namespace
