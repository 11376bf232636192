// Writes to words that the event may lack. A single parameter: an assignment, an assignment
// whose expression is invalid, and a routine's write through its dummy argument. An event without
// the parameter has no word to write, so the write is passed over, the parameter stays invalid
// and the event is sorted on; an event with it gets the value. A $-name whose group INVALIDATE
// took from the event after the binding: it is read and written no more. Every channel is
// compared with what the test counts from the same events.
#include <random>
#include <string>
#include <vector>

#include "end_to_end.h"

namespace {

using end_to_end::channels;
using end_to_end::sort_directory;

struct test_event {
    int a;
    int b;                  // -1: absent
    int z;                  // -1: absent
};

const char program[] = "*FORMATS\nA 4000\nB 4001\nZ 4095\n"
                       "*SPECTRA\nH1 1024\nH2 1024\nH3 1024\nH4 1024\nH5 1024\nH6 1024\n"
                       "*COMMANDS\n"
                       "INC H1(Z)\n"
                       "Z = 7\n"
                       "INC H2(Z)\n"
                       "Z = A + 2\n"
                       "INC H3(Z)\n"
                       "CALL TWICE(Z)\n"
                       "INC H4(Z)\n"
                       "Z = B\n"
                       "INC H5(Z)\n"
                       "INC H6(A)\n"
                       "END\n"
                       "ROUTINE TWICE(D)\n"
                       " D = D * 2\n"
                       "END\n"
                       "*FINISH\n";

// What each spectrum counts from an event, in the program's order.
void count(const test_event &e, channels *h)
{
    auto inc = [h](int spectrum, int channel) { h[spectrum][{channel}]++; };
    if (e.z >= 0) {
        inc(0, e.z);
        inc(1, 7);
        inc(2, e.a + 2);
        inc(3, 2 * (e.a + 2));
        if (e.b >= 0)
            inc(4, e.b);   // with B absent the assignment leaves Z invalid
    }
    inc(5, e.a);
}

TEST(AbsentParameterEndToEnd, WritesToAnAbsentSingleParameterArePassedOver)
{
    std::mt19937 r(17);
    std::vector<test_event> events(2000);
    std::vector<datagen::sort_event> raw;
    for (test_event &e : events) {
        e = {static_cast<int>(r() % 100), r() % 3 ? static_cast<int>(r() % 100) : -1,
             r() % 2 ? static_cast<int>(r() % 1000) : -1};
        datagen::sort_event s;
        s.singles.push_back({4000, static_cast<uint16_t>(e.a)});
        if (e.b >= 0)
            s.singles.push_back({4001, static_cast<uint16_t>(e.b)});
        if (e.z >= 0)
            s.singles.push_back({4095, static_cast<uint16_t>(e.z)});
        raw.push_back(s);
    }
    channels expected[6];
    for (const test_event &e : events)
        count(e, expected);

    sort_directory d("absent_parameter_writes");
    ASSERT_EQ(d.build(program), 0) << d.build_output();
    ASSERT_EQ(d.sort(raw), 0) << d.sort_output();
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(d.spectrum("H" + std::to_string(i + 1)), expected[i]) << "H" << i + 1;
}

// LOOPEXTRACT binds $U to each group of the list in turn; GE 1 is taken from the event inside
// the body, so while $U stands for it the reads and writes that follow are passed over.
TEST(AbsentParameterEndToEnd, AGroupInvalidatedUnderItsDollarNameIsNoLongerRead)
{
    const char groups_program[] = "*FORMATS\nGE [1:4] (E, T)\n*SPECTRA\nH1 1024\nH2 1024\n*COMMANDS\n"
                                  "CREATELIST L FROM GE\n"
                                  "LOOPEXTRACT L INTO $U {\n"
                                  "  INVALIDATE GE[1]\n"
                                  "  INC H1($U.E)\n"
                                  "  $U.T = 7\n"
                                  "  INC H2($U.T)\n"
                                  "}\n"
                                  "*FINISH\n";
    std::mt19937 r(5);
    std::vector<datagen::sort_event> raw(2000);
    channels expected[2];
    for (datagen::sort_event &e : raw)
        for (int number = 1; number <= 4; number++)
            if (r() % 2) {
                uint16_t energy = static_cast<uint16_t>(r() % 1000);
                e.groups.push_back({number, {energy, 3}});
                if (number != 1) {
                    expected[0][{energy}]++;
                    expected[1][{7}]++;
                }
            }
    sort_directory d("invalidated_dollar_groups");
    ASSERT_EQ(d.build(groups_program), 0) << d.build_output();
    ASSERT_EQ(d.sort(raw), 0) << d.sort_output();
    EXPECT_EQ(d.spectrum("H1"), expected[0]);
    EXPECT_EQ(d.spectrum("H2"), expected[1]);
}

} // namespace
