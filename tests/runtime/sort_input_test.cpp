// The sort loop over a source given for all the files, as an input plug-in gives one: what each
// block used, its place in the run files, and the source's own errors and summary lines, whether
// the input ends or is stopped.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sort_input.h"

extern "C" int get_block(void);
extern "C" void event_sortword_init(int *runfile, int *block);

namespace {

using namespace tarvik;

// Two blocks, each standing for three input blocks of file 2.
class area_source : public block_source {
public:
    explicit area_source(int &finished) : finished_(finished) {}
    block_result next(std::vector<uint16_t> &words) override
    {
        if (given_ == 2)
            return {block_status::end, {}};
        given_++;
        words = {0xFFFF, 0xFFFF};
        return {block_status::ok, {}};
    }
    long block_number() const override { return 10 + given_; }
    const std::string &name() const override { return name_; }
    int runfile() const override { return 2; }
    input_used used(const std::vector<uint16_t> &) const override { return {3, 100}; }
    void finish() override { finished_++; }
    source_errors errors() const override
    {
        source_errors e;
        e.file_errors = 1;
        e.bad_blocks = 4;
        return e;
    }
    std::vector<std::string> summary_lines() const override { return {"own counts"}; }

private:
    int &finished_;
    int given_ = 0;
    std::string name_ = "areas";
};

struct given_source : ::testing::Test {
    int finished = 0;
    void SetUp() override
    {
        input_configure({}, default_block_length);
        input_read_through(std::make_unique<area_source>(finished));
    }
    void TearDown() override { input_configure({}, default_block_length); }

    void expect_source_counts() const
    {
        const input_totals &t = input_totals_now();
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(t.file_errors, 1);
        EXPECT_EQ(t.bad_blocks, 4);
        EXPECT_EQ(t.source_lines, std::vector<std::string>{"own counts"});
    }
};

TEST_F(given_source, its_blocks_are_sorted_with_what_they_used_and_its_counts_follow)
{
    for (int n = 1; n <= 2; n++) {
        ASSERT_EQ(get_block(), 1);
        int runfile = 0, block = 0;
        event_sortword_init(&runfile, &block);
        EXPECT_EQ(runfile, 2);
        EXPECT_EQ(block, 10 + n);
        EXPECT_EQ(input_current_words().size(), 2u);
    }
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(get_block(), 0);
    input_finish();
    EXPECT_EQ(input_totals_now().blocks, 6);
    EXPECT_EQ(input_totals_now().bytes, 200u);
    expect_source_counts();
}

TEST_F(given_source, a_stop_before_the_first_block_still_counts_the_source)
{
    input_request_stop();
    EXPECT_EQ(get_block(), 0);
    EXPECT_EQ(finished, 0);
    input_finish();
    EXPECT_EQ(input_totals_now().blocks, 0);
    expect_source_counts();
}

// A source of four numbered blocks that cannot be read again, under a hook that asks for the
// blocks to be kept while the sample is taken, then (at the third block, or at the end) for the
// run to be read again.
class numbered_source : public block_source {
public:
    block_result next(std::vector<uint16_t> &words) override
    {
        if (given_ == 4)
            return {block_status::end, {}};
        words = {0xFFFF, static_cast<uint16_t>(++given_)};
        return {block_status::ok, {}};
    }
    long block_number() const override { return given_; }
    const std::string &name() const override { return name_; }

private:
    int given_ = 0;
    std::string name_ = "numbered";
};

std::vector<rewind_request> requests;   // what the hook answers, in turn; then none
bool asked_at_the_end;

rewind_request next_request(bool input_ended)
{
    asked_at_the_end = asked_at_the_end || input_ended;
    if (requests.empty())
        return rewind_request::none;
    rewind_request r = requests.front();
    requests.erase(requests.begin());
    return r;
}

struct kept_blocks : ::testing::Test {
    void SetUp() override
    {
        input_configure({}, default_block_length);
        input_read_through(std::make_unique<numbered_source>());
        input_rewind_hook = next_request;
        asked_at_the_end = false;
    }
    void TearDown() override
    {
        input_rewind_hook = nullptr;
        input_configure({}, default_block_length);
    }
    static std::vector<int> blocks_read()
    {
        std::vector<int> order;
        while (get_block())
            order.push_back(input_current_words().at(1));
        return order;
    }
};

TEST_F(kept_blocks, a_source_read_through_gives_its_sample_again_from_the_kept_blocks)
{
    const struct {
        const char *name;
        std::vector<rewind_request> answers;
        std::vector<int> order;
    } cases[] = {
        {"the sample ends at the third block", {rewind_request::keep, rewind_request::keep, rewind_request::now},
         {1, 2, 1, 2, 3, 4}},
        {"the input ends inside the sample",
         {rewind_request::keep, rewind_request::keep, rewind_request::keep, rewind_request::keep,
          rewind_request::keep, rewind_request::now},
         {1, 2, 3, 4, 1, 2, 3, 4}},
        {"no sample", {}, {1, 2, 3, 4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        requests = c.answers;
        EXPECT_EQ(blocks_read(), c.order);
        input_finish();
        EXPECT_EQ(input_totals_now().blocks, 4);   // the source's blocks, counted once
        EXPECT_TRUE(asked_at_the_end);
    }
}

} // namespace
