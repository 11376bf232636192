// Choosing tape files: the pattern matcher, and lists and spans worked through a volume.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "file_select.h"

namespace {

struct match_case {
    const char *pattern;
    const char *name;
    int answer;
};

TEST(PatternMatch, Cases)
{
    // Matching is exact and keeps case. ? takes one character and * any run, the empty one too. A
    // range in brackets is compared as a number: [8-10] takes 9 and 10 but not 11, nor 010 with
    // its leading zero. Letter ranges and comma lists of alternatives work too. An unclosed
    // bracket is matched as literal text, [] matches nothing, a reversed range matches nothing,
    // and a bound too large to read fails the match.
    const match_case cases[] = {
        {"RUN1", "RUN1", 1},          {"RUN1", "RUN12", 0},          {"RUN12", "RUN1", 0},
        {"run1", "RUN1", 0},          {"R?N1", "RUN1", 1},           {"R?N1", "RN1", 0},
        {"RUN*", "RUN", 1},           {"RUN*", "RUN123", 1},         {"*7", "RUN17", 1},
        {"*7", "RUN71", 0},           {"R*N*5", "RUN15", 1},         {"**", "", 1},
        {"?", "", 0},                 {"RUN[1-3]", "RUN2", 1},       {"RUN[1-3]", "RUN5", 0},
        {"RUN[8-10]", "RUN10", 1},    {"RUN[8-10]", "RUN9", 1},      {"RUN[8-10]", "RUN11", 0},
        {"RUN[8-10]", "RUN010", 0},   {"RUN[a-c]X", "RUNbX", 1},     {"RUN[a-c]X", "RUNdX", 0},
        {"RUN[A,BB,C]", "RUNBB", 1},  {"RUN[A,BB,C]", "RUNB", 0},    {"[1-3,7]*", "7X", 1},
        {"RUN[1-3", "RUN[1-3", 1},    {"RUN[]", "RUN", 1},           {"RUN[5-1]", "RUN3", 0},
        {"R[1-20]0", "R100", 1},      {"R[1-20]0", "R300", 0},       {"R[1-99999999999]", "R5", 0},
    };
    for (const match_case &c : cases)
        EXPECT_EQ(patternMatch(c.pattern, c.name), c.answer) << c.pattern << " " << c.name;
}

TEST(PatternMatch, ManyStarsEndQuickly)
{
    // Sixty "*A" pairs and a closing B against 79 letters A: no B is there, so the answer is 0.
    // Trying every way of sharing the letters among the stars would not end in any useful time.
    std::string pattern;
    for (int i = 0; i < 60; i++)
        pattern += "*A";
    pattern += "B";
    EXPECT_EQ(patternMatch(pattern.c_str(), std::string(79, 'A').c_str()), 0);
}

TEST(IsWildcard, ListsAndPatternsAreWildcards)
{
    // Any of *, ?, -, a comma or [ marks a name as a list or pattern.
    for (const char *name : {"RUN*", "R?N", "R1-R5", "A,B", "RUN[1-3]"})
        EXPECT_EQ(is_wildcard(name), 1) << name;
    EXPECT_EQ(is_wildcard("RUN1"), 0);
}

// Works a list through the files of a volume as the library does: each open goes on from the
// file after the last one taken; -1 ends the list. The names taken, in order.
std::vector<std::string> taken_from(const char *list, const std::vector<std::string> &volume)
{
    // Each case starts from a zeroed record, as the library's list handling expects at the first
    // open.
    datarec record{};
    snprintf(record.file_name, sizeof record.file_name, "%s", list);
    std::vector<std::string> taken;
    size_t at = 0;
    // Twenty opens is more than any list below needs; the cap stops a list that never ends.
    for (int opens = 0; opens < 20; opens++) {
        bool found = false;
        // The for step runs once more after a match, so at already points past the file taken when
        // the next open starts.
        for (; at < volume.size() && !found; at++) {
            int answer = is_fileok(record.file_name, volume[at].c_str(), &record);
            // A negative answer means the list is finished.
            if (answer < 0)
                return taken;
            if (answer == 1) {
                found = true;
                taken.push_back(volume[at]);
                // The name taken goes into last_file_name, as the library records it after an
                // open.
                snprintf(record.last_file_name, sizeof record.last_file_name, "%s", volume[at].c_str());
            }
        }
        if (!found)
            return taken;
    }
    return taken;
}

struct list_case {
    const char *list;
    std::vector<std::string> taken;
};

TEST(IsFileok, ListsAndSpansThroughAVolume)
{
    const std::vector<std::string> volume = {"R1", "R2", "X9", "R3", "R4", "R5", "R6", "A", "B"};
    const list_case cases[] = {
        {"A,B", {"A", "B"}},
        {"R2,R4", {"R2", "R4"}},
        {"R4,R2", {"R4"}}, // the volume is read in order: R2 lies behind R4
        {"R1-R4", {"R1", "R2", "X9", "R3", "R4"}},
        {"R3-R5,B", {"R3", "R4", "R5", "B"}},
        {"R*", {"R1", "R2", "R3", "R4", "R5", "R6"}},
        {"R*,A", {"R1", "R2", "R3", "R4", "R5", "R6", "A"}},
        {"R[2-3],A", {"R2", "R3", "A"}},
        {"R[4-6]", {"R4", "R5", "R6"}},
        {"R?,X9", {"R1", "R2", "X9"}},
        {"r1,r2", {}}, // names compare with their case
        {"", {}},
        {",A", {}},
    };
    for (const list_case &c : cases)
        EXPECT_EQ(taken_from(c.list, volume), c.taken) << c.list;
}

TEST(IsFileok, AnElementFollowedByAnotherMovesTheRecordOn)
{
    datarec record{};
    snprintf(record.file_name, sizeof record.file_name, "A,B");
    snprintf(record.last_file_name, sizeof record.last_file_name, "A");
    // B follows A in the list. The match moves filename_pointer to 2, the entry after "A,", and
    // clears last_file_name.
    EXPECT_EQ(is_fileok(record.file_name, "B", &record), 1);
    EXPECT_EQ(record.filename_pointer, 2);
    EXPECT_EQ(record.last_file_name[0], '\0');
    // A pointer at the end of the text or below zero leaves no entry, so both answers are -1.
    record.filename_pointer = 3;
    EXPECT_EQ(is_fileok(record.file_name, "B", &record), -1);
    record.filename_pointer = -4;
    EXPECT_EQ(is_fileok(record.file_name, "B", &record), -1);
}

} // namespace
