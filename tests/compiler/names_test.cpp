// What inquire_variable makes of a name, and the checks of compound names.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "diagnostics.h"
#include "semantics/formats.h"
#include "semantics/names.h"
#include "semantics/sortwords.h"

namespace {

// Diagnostics go through yyerfp into a temporary file. Each setup defines a single parameter, two
// groups, a word, a long long word, a float, a group list GL over ADC, a word list WL and $D over
// GL.
class Names : public testing::Test {
protected:
    void SetUp() override
    {
        errors = std::tmpfile();
        yyerfp = errors;
        condcode = 0;
        // The tables are cleared first so that the definitions of an earlier test cannot collide
        // with these.
        reset_semantic_tables();
        scope = CommandScope{};
        set_command_scope(&scope);
        ASSERT_TRUE(define_single_parameter("TDC_RF", 4000));
        // ADC has eight group numbers with items E and T; TDC has the single number 300, which
        // lets its names resolve without a number.
        ASSERT_TRUE(define_group("ADC", {1, 2, 3, 4, 5, 6, 7, 8}, {"E", "T"}, {16, 12}));
        ASSERT_TRUE(define_group("TDC", {300}, {"X", "Y"}, {16, 8}));
        ASSERT_TRUE(def_sortword("A", SW_WORD, 1, 5, -1));
        ASSERT_TRUE(def_sortword("L64", SW_LONGLONG, 0, 0, 3000));
        ASSERT_TRUE(def_float("F", 1, 2.5f));
        std::vector<int> numbers;
        // check_createlist returns 0 on success and fills numbers, so numbers is cleared before
        // the second list.
        ASSERT_EQ(check_createlist("GL", {"ADC"}, &numbers), 0);
        numbers.clear();
        ASSERT_EQ(check_createlist("WL", {"A", "F"}, &numbers), 0);
        ASSERT_TRUE(define_dollarword("$D", "GL", 0));
        // Reading the errors once discards anything the setup reported, so each test sees only its
        // own codes.
        reported();
    }
    void TearDown() override
    {
        // The scope and yyerfp are detached before the file closes, so nothing is left pointing at
        // freed objects.
        set_command_scope(nullptr);
        yyerfp = stderr;
        std::fclose(errors);
    }
    std::string reported()
    {
        // The text is read from the start, and then a fresh file replaces the old one, so each
        // call returns only what was reported since the previous call.
        std::fflush(errors);
        std::rewind(errors);
        std::string text;
        for (int c; (c = std::fgetc(errors)) != EOF;)
            text += static_cast<char>(c);
        std::fclose(errors);
        errors = std::tmpfile();
        yyerfp = errors;
        return text;
    }
    FILE *errors = nullptr;
    CommandScope scope;
};

// The expected kind, address, integer value and float value for one name.
struct Resolution {
    const char *name;
    int kind, address, ival;
    float fval;
};

TEST_F(Names, ResolverKinds)
{
    // A second item adds 256 to the group number, as in ADC[3].T giving 259 and TDC.Y giving 556.
    // ADC.T stays unresolved because ADC has eight numbers, while TDC.X resolves to its only
    // number, 300.
    const Resolution cases[] = {
        {"-12", KIND_INTEGER, 99, -12, 0.0f},
        {"+2.5", KIND_REAL, 99, 0, 2.5f},
        {"1.5e3", KIND_REAL, 99, 0, 1500.0f},
        {".5", KIND_REAL, 99, 0, 0.5f},
        {"1.5x", KIND_UNRESOLVED, 0, 0, 0.0f},
        {"ADC[3].T", KIND_NUMBERED_ITEM, 256 + 3, 3, 0.0f},
        {"ADC.T", KIND_UNRESOLVED, 0, 0, 0.0f},           // eight group numbers
        {"ADC[9].T", KIND_UNRESOLVED, 0, 0, 0.0f},        // 9 is no number of ADC
        {"ADC[3]", KIND_BRACKET, 0, 3, 0.0f},
        {"SPEC[4]", KIND_BRACKET, 0, 4, 0.0f},
        {"SPEC[4]X", KIND_UNRESOLVED, 0, 0, 0.0f},
        {"TDC.X", KIND_GROUP_ITEM, 300, 300, 0.0f},
        {"TDC.Y", KIND_GROUP_ITEM, 256 + 300, 300, 0.0f},
        {"TDC_RF", KIND_SINGLE, 4000, 0, 0.0f},
        {"A", KIND_WORD, 16391, 5, 5.0f},
        {"L64", KIND_LONGLONG, 3000, 0, 0.0f},
        {"F", KIND_FLOAT, 16392, 2, 2.5f},
        {"random", KIND_RANDOM, 99, 0, 0.0f},
        {"IRandom", KIND_IRANDOM, 99, 0, 0.0f},
        {"$D", KIND_DOLLAR, 0, 0, 0.0f},
        {"$D.E", KIND_DOLLAR_ITEM, 99, 0, 0.0f},
        {"$D.Q", KIND_UNRESOLVED, 0, 0, 0.0f},
        {"GL", KIND_LIST, 99, 0, 0.0f},
        {"GL.T", KIND_LIST, 99, 0, 0.0f},
        {"WL.T", KIND_UNRESOLVED, 0, 0, 0.0f},           // a word list has no items
        {"NOSUCH", KIND_UNRESOLVED, 0, 0, 0.0f},
    };
    for (const auto &c : cases) {
        Variable v;
        v.address = 99;   // results of kinds that name no address stay as they were
        bool resolved = inquire_variable(c.name, &v);
        EXPECT_EQ(v.type, c.kind) << c.name;
        // A name resolves exactly when its kind is anything other than KIND_UNRESOLVED.
        EXPECT_EQ(resolved, c.kind != KIND_UNRESOLVED) << c.name;
        EXPECT_EQ(v.address, c.address) << c.name;
        EXPECT_EQ(v.ival, c.ival) << c.name;
        EXPECT_FLOAT_EQ(v.fval, c.fval) << c.name;
    }
    EXPECT_EQ(reported(), "");
}

TEST_F(Names, ItemWidths)
{
    // Widths come from the group definition: T is 12 bits for any ADC number, and $D.T reaches ADC
    // through GL. An unnumbered group, a list item or an unknown item gives -1.
    EXPECT_EQ(inquire_item_nbits("ADC[2].T"), 12);
    EXPECT_EQ(inquire_item_nbits("ADC.T"), -1);
    EXPECT_EQ(inquire_item_nbits("TDC.Y"), 8);
    EXPECT_EQ(inquire_item_nbits("$D.T"), 12);
    EXPECT_EQ(inquire_item_nbits("GL.T"), -1);
    EXPECT_EQ(inquire_item_nbits("TDC.Q"), -1);
}

TEST_F(Names, ListQueries)
{
    std::string group;
    int code;
    // A group list yields its group. A word list yields an empty group with LIST_WORDS, and a
    // plain word is not a list.
    EXPECT_TRUE(inquire_list("GL", &group, &code));
    EXPECT_EQ(group, "ADC");
    EXPECT_TRUE(inquire_list("WL", &group, &code));
    EXPECT_EQ(group, "");
    EXPECT_EQ(code, LIST_WORDS);
    EXPECT_FALSE(inquire_list("A", &group, &code));
    EXPECT_TRUE(inquire_dollarword("$D", &group));
    EXPECT_EQ(group, "ADC");
}

struct Check {
    const char *name;
    bool valid;
    const char *codes;   // the codes reported, in order
};

// For each "***" marker, the code is the run from the next C or S up to a space or colon, joined
// with spaces. For example, "*** C25: ..." gives "C25".
std::string codes_of(const std::string &text)
{
    std::string codes;
    for (std::size_t at = 0; (at = text.find("***", at)) != std::string::npos; at += 3) {
        std::size_t start = text.find_first_of("CS", at + 3);
        std::size_t end = text.find_first_of(" :", start);
        // A code is taken only if it starts before the end of the marker's line, so a marker
        // without a code adds nothing.
        if (start != std::string::npos && end != std::string::npos && start < text.find('\n', at))
            codes += (codes.empty() ? "" : " ") + text.substr(start, end - start);
    }
    return codes;
}

TEST_F(Names, GroupItemChecks)
{
    // ADC.E is accepted with C26 because ADC has several numbers. An unknown group with an unknown
    // item reports C23 and then C25.
    const Check group_item[] = {
        {"TDC.X", true, ""},
        {"ADC.E", true, "C26"},        // still accepted
        {"NOSUCH.E", false, "C23"},
        {"NOSUCH.Q", false, "C23 C25"},
        {"TDC.Q", false, "C25"},
        {"TDC", false, "C44"},
    };
    for (const auto &c : group_item) {
        std::string group, item;
        EXPECT_EQ(check_group_item_name(c.name, &group, &item), c.valid) << c.name;
        EXPECT_EQ(codes_of(reported()), c.codes) << c.name;
    }
    // A number outside the group gives C21. An unknown group with an unknown number and item gives
    // C23, C24 and C25 in that order. An empty bracket passes without a report.
    const Check numbered[] = {
        {"ADC[3].E", true, ""},
        {"ADC[300].E", false, "C21"},
        {"ADC[3].Q", false, "C25"},
        {"ADC[9].Q", false, "C21 C25"},
        {"GEX[3].E", false, "C23"},
        {"GEX[99].Q", false, "C23 C24 C25"},
        {"ADC[3]", false, "C44"},
        {"ADC[].E", true, ""},
    };
    for (const auto &c : numbered) {
        EXPECT_EQ(check_group_num_item_name(c.name), c.valid) << c.name;
        EXPECT_EQ(codes_of(reported()), c.codes) << c.name;
    }
}

TEST_F(Names, DollarItemAndListChecks)
{
    std::string a, b;
    EXPECT_TRUE(check_dollar_item_name("$D.T", &a, &b));
    EXPECT_EQ(a + "/" + b, "$D/T");
    EXPECT_FALSE(check_dollar_item_name("$D.Q", &a, &b));
    EXPECT_EQ(codes_of(reported()), "C25");
    EXPECT_FALSE(check_dollar_item_name("$NONE.E", &a, &b));
    EXPECT_EQ(codes_of(reported()), "C50");

    // A group list needs an item (GL alone gives C52), a word list takes none (C53), a bad item
    // gives C25 and an unknown list C10.
    ListUse use;
    EXPECT_TRUE(check_paramlist_name("GL.E", &use, 1));
    EXPECT_EQ(use.list + "/" + use.item, "GL/E");
    EXPECT_TRUE(check_paramlist_name("WL", &use, 1));
    EXPECT_EQ(use.code, LIST_WORDS);
    EXPECT_FALSE(check_paramlist_name("GL", &use, 1));
    EXPECT_EQ(codes_of(reported()), "C52");
    EXPECT_FALSE(check_paramlist_name("WL.E", &use, 1));
    EXPECT_EQ(codes_of(reported()), "C53");
    EXPECT_FALSE(check_paramlist_name("GL.Q", &use, 1));
    EXPECT_EQ(codes_of(reported()), "C25");
    EXPECT_FALSE(check_paramlist_name("NOLIST.E", &use, 1));
    EXPECT_EQ(codes_of(reported()), "C10");

    // a list already looped over by an enclosing level: a warning, which only the simple
    // check counts against the name
    scope.if_level = 1;
    // Level 0 loops over GL. The plain check still accepts GL.E and only warns, while the simple
    // check refuses WL with the same C79.
    scope.if_lists[0].looplistx = "GL";
    scope.if_lists[1] = IfLevelLists{};
    EXPECT_TRUE(check_paramlist_name("GL.E", &use, 1));
    EXPECT_EQ(codes_of(reported()), "C79");
    scope.if_lists[0].looplistx = "WL";
    EXPECT_FALSE(check_simple_paramlist_name("WL", &use, 1));
    EXPECT_EQ(codes_of(reported()), "C79");
    scope.if_level = -1;
    scope.if_lists[0] = IfLevelLists{};
}

TEST_F(Names, InvalidateAndItemChecks)
{
    int number;
    // With -1, a group of one number yields that number, and one of several numbers is refused
    // with C26. An explicit number outside the group gives C21. For $D, the given number comes
    // back unchanged.
    EXPECT_TRUE(check_invalidate("TDC", -1, &number));
    EXPECT_EQ(number, 300);
    EXPECT_FALSE(check_invalidate("ADC", -1, &number));
    EXPECT_EQ(codes_of(reported()), "C26");
    EXPECT_FALSE(check_invalidate("ADC", 300, &number));
    EXPECT_EQ(codes_of(reported()), "C21");
    EXPECT_TRUE(check_invalidate("$D", -2, &number));
    EXPECT_EQ(number, -2);
    // An unknown group makes check_item_name fail without a report; a known group with an unknown
    // item reports C25.
    EXPECT_FALSE(check_item_name("NOSUCH", "E"));
    EXPECT_EQ(reported(), "");
    EXPECT_FALSE(check_item_name("TDC", "E"));
    EXPECT_EQ(codes_of(reported()), "C25");
}

} // namespace
