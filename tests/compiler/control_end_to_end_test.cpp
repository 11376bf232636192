// The control statements built and run with the tarvik command: routines called with words of
// each type three deep, SELECT on one value and on two with NOMATCH, GOTO and LABEL skipping
// commands, DOLOOPs over a routine's dummies, words a routine makes valid for its caller, and
// ENDEVENT in a routine two deep and in the main part.
// Every spectrum must hold what the test counts itself from the same events.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "end_to_end.h"
#include "sort_events.h"

namespace {

using end_to_end::channels;

// Three single parameters, always present; values mostly small, now and then large.
struct test_event {
    // a, b and c go to addresses 4000, 4001 and 4002, the single parameters A, B and C.
    int a, b, c;
};

std::vector<test_event> make_events(int n, uint32_t seed)
{
    std::mt19937 r(seed);
    // One value in ten comes from 0 to 399 and the rest from 0 to 63, so the small range fills
    // channels densely while the wide one still reaches every threshold.
    auto value = [&r] { return static_cast<int>(r() % 10 == 0 ? r() % 400 : r() % 64); };
    std::vector<test_event> events(static_cast<size_t>(n));
    for (test_event &e : events)
        e = {value(), value(), value()};
    return events;
}

const char program[] = R"(*FORMATS
A 4000
B 4001
C 4002
*DATA
WORD W
WORD U
LONG L
FLOAT F
LONGLONG LL
*SPECTRA
RW 1024
RL 1024
RF 1024
RLL 1024
RW2 1024
S1 1024
S2 1024
G1 1024
G2 1024
G3 1024
DL 1024
DU 1024
E0 1024
E1 1024
E2 1024
RS 1024
RM 1024
E3 1024
*COMMANDS
! words of each type, through three routines; the innermost changes the caller's word
W = A
L = B * 1000
F = C * 0.5
LL = B
CALL TOP(W, L, F, LL)
INC RW2(W)
! one value, with NOMATCH
SELECT (A)
 (1) INC S1(100)
 (5) {
   INC S1(105)
 }
 (NOMATCH) INC S1(A)
! two values, with NOMATCH
SELECT (A MOD 4, B MOD 3)
 (0,0) INC S2(0)
 (1,2) INC S2(12)
 (3,1) IF C LT 20 INC S2(31)
 (NOMATCH) INC S2(999)
! a jump out of a block skips the commands up to its label, a block among them
IF A LT 10 {
  GOTO SKIP
}
IF B LT 5 INC G3(B)
INC G1(A)
LABEL SKIP
INC G2(A)
! DOLOOPs over a routine's dummies: one is the loop variable, one the last value
U = A MOD 8
CALL LOOPER(K, U)
! words the caller has not set are valid after the routine as the routine left them
CALL SETTER(NEWW, MAYW)
INC RS(NEWW)
INC RM(MAYW)
! the end of the event in a routine two deep, then in the main part
CALL ENDER(W)
INC E2(A)
IF B GT 40 ENDEVENT
INC E3(B)
END
ROUTINE TOP(TW, TL, TF, TLL)
 INC RW(TW)
 CALL MID(TW, TL, TF, TLL)
END
ROUTINE MID(MW, ML, MF, MLL)
 CALL BOT(MW, ML, MF, MLL)
END
ROUTINE BOT(BW, BL, BF, BLL)
 INC RL(BL / 1000)
 INC RF(BF * 4)
 INC RLL(BLL + 1)
 BW = BW + 1
END
ROUTINE LOOPER(LV, LAST)
 DOLOOP LV FROM 0 TO 3 STEP 1
   INC DL(LV)
 DOLOOP FROM 1 TO LAST STEP 2
   INC DU(LOOP)
END
ROUTINE ENDER(X)
 CALL ENDER2(X)
 INC E1(X)
END
ROUTINE ENDER2(Y)
 IF A GT 30 ENDEVENT
 INC E0(Y)
END
ROUTINE SETTER(SW, MW)
 SW = B + 2
 IF A LT 20 MW = A
END
*FINISH
)";

// counts calls inc once for each channel the program should increment for an event.
struct expectation {
    const char *spectrum;
    std::function<void(const test_event &, const std::function<void(int)> &)> counts;
};

// Each lambda follows the program's commands for its spectrum, for example L = B*1000 and BL/1000
// give back B, and F = C*0.5 times 4 gives 2C (C=13 gives 6.5, then 26); BOT's BW + 1 reaches W
// through MID and TOP, so RW sees A but RW2 sees A+1.
const std::vector<expectation> expectations = {
    {"RW", [](const test_event &e, const auto &inc) { inc(e.a); }},
    {"RL", [](const test_event &e, const auto &inc) { inc(e.b); }},
    {"RF", [](const test_event &e, const auto &inc) { inc(2 * e.c); }},
    {"RLL", [](const test_event &e, const auto &inc) { inc(e.b + 1); }},
    {"RW2", [](const test_event &e, const auto &inc) { inc(e.a + 1); }},
    {"S1",
     [](const test_event &e, const auto &inc) {
         if (e.a == 1)
             inc(100);
         else if (e.a == 5)
             inc(105);
         else
             inc(e.a);
     }},
    {"S2",
     [](const test_event &e, const auto &inc) {
         // For A=7 and B=4 the pair is (3,1), and when C is 20 or more nothing is counted and
         // NOMATCH is not taken.
         int x = e.a % 4, y = e.b % 3;
         if (x == 0 && y == 0)
             inc(0);
         else if (x == 1 && y == 2)
             inc(12);
         else if (x == 3 && y == 1) {
             if (e.c < 20)
                 inc(31);
         } else
             inc(999);
     }},
    {"G1",
     [](const test_event &e, const auto &inc) {
         // A below 10 jumps to SKIP past both INC G1 and the IF that feeds G3, while G2 after the
         // label counts every event.
         if (e.a >= 10)
             inc(e.a);
     }},
    {"G2", [](const test_event &e, const auto &inc) { inc(e.a); }},
    {"G3",
     [](const test_event &e, const auto &inc) {
         if (e.a >= 10 && e.b < 5)
             inc(e.b);
     }},
    {"DL",
     [](const test_event &, const auto &inc) {
         for (int k = 0; k <= 3; k++)
             inc(k);
     }},
    {"DU",
     [](const test_event &e, const auto &inc) {
         // U = A MOD 8, so A=13 gives U=5 and channels 1, 3, 5, while U=0 counts nothing.
         for (int k = 1; k <= e.a % 8; k += 2)
             inc(k);
     }},
    {"RS", [](const test_event &e, const auto &inc) { inc(e.b + 2); }},
    {"RM",
     [](const test_event &e, const auto &inc) {
         // With A at 20 or more MAYW is never set, stays invalid, and INC RM counts nothing.
         if (e.a < 20)
             inc(e.a);
     }},
    // W went up by one in the routines before ENDER reads it
    {"E0",
     [](const test_event &e, const auto &inc) {
         // ENDER2 ends the event when A exceeds 30, and otherwise Y is W, which is already A+1.
         if (e.a <= 30)
             inc(e.a + 1);
     }},
    {"E1",
     [](const test_event &e, const auto &inc) {
         if (e.a <= 30)
             inc(e.a + 1);
     }},
    {"E2",
     [](const test_event &e, const auto &inc) {
         // ENDEVENT inside a routine also skips the main-part commands after CALL ENDER.
         if (e.a <= 30)
             inc(e.a);
     }},
    {"E3",
     [](const test_event &e, const auto &inc) {
         // B above 40 ends the event before INC E3.
         if (e.a <= 30 && e.b <= 40)
             inc(e.b);
     }},
};

TEST(ControlEndToEnd, RoutinesSelectsJumpsLoopsAndEndsOfEvents)
{
    end_to_end::sort_directory sort("control_end_to_end");
    // built, with the warning a DOLOOP up to a word draws
    ASSERT_EQ(sort.build(program), 4) << sort.build_output();
    std::vector<test_event> events = make_events(3000, 17);
    std::vector<datagen::sort_event> raw;
    for (const test_event &e : events) {
        datagen::sort_event r;
        // Every event carries all three parameters, so no expected count depends on a missing
        // word.
        r.singles = {{4000, static_cast<uint16_t>(e.a)},
                     {4001, static_cast<uint16_t>(e.b)},
                     {4002, static_cast<uint16_t>(e.c)}};
        raw.push_back(r);
    }
    ASSERT_EQ(sort.sort(raw), 0) << "see " << sort.dir << "/sort.txt";
    for (const expectation &x : expectations) {
        channels expected;
        for (const test_event &e : events)
            x.counts(e, [&expected](int channel) {
                // Channels outside 0 to 1023, the length of every spectrum, are dropped just as
                // INC drops them.
                if (channel >= 0 && channel < 1024)
                    expected[{channel}]++;
            });
        // An empty expectation must fail here, so a count that never fires can't match an empty
        // spectrum.
        EXPECT_FALSE(expected.empty()) << x.spectrum;
        EXPECT_EQ(sort.spectrum(x.spectrum), expected) << x.spectrum;
    }
}

} // namespace
