// Gate maps, arrays, gains and array lists as the command grammar and the code generator use
// them. The whole program reports fewer errors than the run's limit of 50.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "diagnostics.h"
#include "semantics/data.h"
#include "semantics/formats.h"

namespace {

// Each test runs with empty semantic tables, a fresh temporary directory as the current one, and a
// temporary file in place of yyerfp. A test can then read back exactly what was reported and which
// files were written.
class DataTables : public testing::Test {
protected:
    void SetUp() override
    {
        // Pointing yyerfp at a temporary file keeps diagnostics off the terminal and lets
        // reported() read them back. TearDown points it at stderr again.
        errors = std::tmpfile();
        yyerfp = errors;
        // Some tests expect condcode to be 8 after a sort bug, or ERROR after D23, so it starts at
        // 0 for each test.
        condcode = 0;
        // mkdtemp replaces the XXXXXX in place, so pattern holds the created directory's name once
        // it succeeds.
        char pattern[] = "/tmp/data_tables_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // The starting directory is recorded so TearDown can return to it before deleting the
        // scratch directory. getcwd returns its own buffer on success.
        ASSERT_EQ(getcwd(cwd, sizeof cwd), cwd);
        ASSERT_EQ(chdir(dir.c_str()), 0);   // gate files are written to the current directory
        // Each test starts from empty tables, so the declaration-order queries and the D4 check
        // for a repeated name see only that test's own declarations.
        reset_semantic_tables();
    }
    void TearDown() override
    {
        // yyerfp is restored before the file is closed, so no diagnostic goes to a closed stream.
        yyerfp = stderr;
        std::fclose(errors);
        // The scratch directory must be left before rm -rf removes it. A failure in either step
        // fails the test.
        ASSERT_EQ(chdir(cwd), 0);
        std::string command = "rm -rf " + dir;
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // The diagnostics reported since the last call.
    std::string reported()
    {
        std::string text;
        // Flushing before the rewind puts buffered diagnostics in the file before it is read.
        std::fflush(errors);
        std::rewind(errors);
        for (int c; (c = std::fgetc(errors)) != EOF;)
            text.push_back(static_cast<char>(c));
        // The old file is replaced by a new one and yyerfp follows it. Each call therefore returns
        // only what was reported since the previous call.
        std::fclose(errors);
        errors = std::tmpfile();
        yyerfp = errors;
        return text;
    }
    // One map of every kind, one array of every kind, a gain of each kind and one list of each.
    void declare_one_of_each()
    {
        ASSERT_TRUE(declare_maskgatemap_name("MASK"));
        // The two values become MASK's data; the query test expects ranges[0] to be 2 and space to
        // be 4.
        declare_maskgatemap_data({1, 2});
        ASSERT_TRUE(declare_1dgatemap_name("MAP1", 0, 1023));
        ASSERT_TRUE(declare_2dgatemap_name("MAP2", 0, 255, 0, 255));
        // Each ellipse set is closed with end_ellipse_gates(0), so it holds no gates.
        ASSERT_TRUE(declare_ellipse_gate_name("ELL2", 2));
        end_ellipse_gates(0);
        ASSERT_TRUE(declare_ellipse_gate_name("ELL3", 3));
        end_ellipse_gates(0);
        // The second argument picks the kind (REALS is queried as ARRAY_FLOAT) and the third is
        // the writeflag. All bounds except x, 0 to 9, are 0 to 0.
        ASSERT_TRUE(declare_value_array("INTS", 1, 0, 0, 9, 0, 0, 0, 0));
        ASSERT_TRUE(declare_value_array("REALS", 2, 1, 0, 9, 0, 0, 0, 0));
        ASSERT_TRUE(declare_gatearray("GATES"));
        ASSERT_TRUE(declare_gainword_parms("WORD", 1.0f, 2.0f, 3.0f));
        ASSERT_TRUE(declare_gain_name("GAINS", 0));
        ASSERT_TRUE(declare_arraylist_name("L_MASK", {"MASK"}));
        ASSERT_TRUE(declare_arraylist_name("L_1D", {"MAP1"}));
        ASSERT_TRUE(declare_arraylist_name("L_2D", {"MAP2"}));
        // This list mixes a gain array and a gain word; the query test expects its type to be
        // LIST_OF_GAINS.
        ASSERT_TRUE(declare_arraylist_name("L_GAIN", {"GAINS", "WORD"}));
        ASSERT_TRUE(declare_arraylist_name("L_INT", {"INTS"}));
        // The declarations must be silent, or the checks after them would read leftover codes.
        ASSERT_EQ(reported(), "");
    }
    FILE *errors = nullptr;
    std::string dir;
    char cwd[4096];
};

// The code a check reported, "" for none.
std::string code_in(const std::string &text)
{
    // Only the first error in the text is looked at.
    std::size_t at = text.find("***error");
    if (at == std::string::npos)
        return "";
    // The code starts 8 characters past the match, the length of "***error", and ends at the next
    // space or colon. For "***errorD22: x" this gives "D22". Without either character, the rest of
    // the text is taken.
    std::size_t start = at + 8;
    return text.substr(start, text.find_first_of(" :", start) - start);
}

// Usage 0 accepts the mask, 1 a one-dimensional map, 2 a two-dimensional map or ELL2, and 3 only
// ELL3. A non-map such as INTS gets C15, as an undeclared name does.
TEST_F(DataTables, GateMapsSuitTheirUsage)
{
    declare_one_of_each();
    struct Case {
        const char *map;
        int usage;
        const char *code;
    } cases[] = {
        {"MASK", 0, ""},   {"MASK", 1, "C86"}, {"MAP1", 1, ""},    {"MAP1", 0, "C87"},
        {"MAP1", 2, "C88"}, {"MAP1", 3, "C14"}, {"MAP2", 2, ""},    {"MAP2", 0, "C87"},
        {"MAP2", 1, "C89"}, {"MAP2", 3, "C14"}, {"ELL2", 2, ""},    {"ELL2", 1, "C89"},
        {"ELL3", 3, ""},    {"ELL3", 2, "C14"}, {"NOMAP", 1, "C15"}, {"INTS", 1, "C15"},
    };
    for (const auto &c : cases) {
        bool ok = check_gates(c.map, c.usage, CURRENT_LINE);
        // Draining the diagnostics for each case ties each code to the case that produced it.
        std::string text = reported();
        EXPECT_EQ(code_in(text), c.code) << c.map << " usage " << c.usage;
        EXPECT_EQ(ok, *c.code == '\0') << c.map << " usage " << c.usage;
        if (*c.code) {
            // A refusal names the offending map after "-- ".
            EXPECT_NE(text.find("-- " + std::string(c.map)), std::string::npos) << text;
        }
    }
}

TEST_F(DataTables, ListsAndGainsSuitTheirUsage)
{
    declare_one_of_each();
    struct Case {
        const char *what;
        // Each case carries the check to run; the const char* name converts to a temporary
        // std::string at the call.
        bool (*check)(const std::string &);
        const char *code;
    } cases[] = {
        {"GATES", check_indexgate_name, ""},    {"INTS", check_indexgate_name, "C100"},
        {"MAP1", check_indexgate_name, "C99"},  {"WORD", check_gainword, ""},
        {"GAINS", check_gainword, "C56"},       {"NONE", check_gainword, "C55"},
        {"GAINS", check_gainarray, ""},         {"WORD", check_gainarray, "C58"},
        {"NONE", check_gainarray, "C57"},       {"L_GAIN", check_gainarraylist, ""},
        {"L_1D", check_gainarraylist, "C84"},   {"GAINS", check_gainarraylist, "C83"},
    };
    for (const auto &c : cases) {
        // Only gate arrays pass check_indexgate_name. Words and arrays each have their own
        // "undeclared" and "wrong kind" codes: C55/C56 and C57/C58.
        bool ok = c.check(c.what);
        EXPECT_EQ(code_in(reported()), c.code) << c.what;
        EXPECT_EQ(ok, *c.code == '\0') << c.what;
    }
    struct ListCase {
        const char *list;
        int usage;
        const char *code;
    } lists[] = {
        {"L_MASK", 0, ""}, {"L_MASK", 1, "C90"}, {"L_1D", 1, ""},    {"L_1D", 2, "C91"},
        {"L_2D", 2, ""},   {"L_2D", 1, "C92"},   {"L_INT", 1, "C93"}, {"MAP1", 1, "C83"},
    };
    for (const auto &c : lists) {
        // A list whose members differ from the usage gets C90, C91 or C92 according to its own
        // kind. A list of value arrays gets C93, and a name that is not a list gets C83.
        bool ok = check_gates_arraylist(c.list, c.usage, PREVIOUS_LINE);
        EXPECT_EQ(code_in(reported()), c.code) << c.list << " usage " << c.usage;
        EXPECT_EQ(ok, *c.code == '\0') << c.list;
    }
}

TEST_F(DataTables, QueriesGiveTheEntriesInDeclarationOrder)
{
    declare_one_of_each();
    EXPECT_EQ(inquire_gatemaps(), (std::vector<std::string>{"MASK", "MAP1", "MAP2", "ELL2", "ELL3"}));
    EXPECT_EQ(inquire_arrays(), (std::vector<std::string>{"INTS", "REALS", "GATES"}));
    EXPECT_EQ(inquire_gainnames(), (std::vector<std::string>{"WORD", "GAINS"}));
    EXPECT_EQ(inquire_gain_array_names(), (std::vector<std::string>{"GAINS"}));
    EXPECT_EQ(inquire_arraylistnames(),
              (std::vector<std::string>{"L_MASK", "L_1D", "L_2D", "L_GAIN", "L_INT"}));

    const arraylisttable *list = inquire_arraylist("L_GAIN");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->type, LIST_OF_GAINS);
    EXPECT_EQ(list->nmembers, 2);
    EXPECT_EQ(list->memnameptrs, (std::vector<std::string>{"GAINS", "WORD"}));
    // A list of value arrays takes the arrays' own type rather than a LIST_OF_ kind.
    EXPECT_EQ(inquire_arraylist("L_INT")->type, ARRAY_INT);
    EXPECT_EQ(inquire_arraylist("L_2D")->type, LIST_OF_2D_MAPS);

    const arraytable *reals = inquire_array("REALS");
    ASSERT_NE(reals, nullptr);
    EXPECT_EQ(reals->type, ARRAY_FLOAT);
    EXPECT_EQ(reals->prec, PREC_FLOAT);
    EXPECT_EQ(reals->writeflag, 1);
    EXPECT_EQ(inquire_array("INTS")->writeflag, 0);
    const arraytable *gates = inquire_array("GATES");
    EXPECT_EQ(gates->type, ARRAY_GATE);
    EXPECT_EQ(gates->space, 32768);

    const gatestruct *mask = inquire_gatemap("MASK");
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->ranges[0], 2);
    EXPECT_EQ(mask->space, 4);
    EXPECT_EQ(inquire_gatemap("ELL3")->type, GATE_ELLIPSE3D);
    // Each inquiry finds only its own kind of entry, so a name of another kind gives nullptr.
    EXPECT_EQ(inquire_gatemap("INTS"), nullptr);
    EXPECT_EQ(inquire_array("MAP1"), nullptr);
    EXPECT_EQ(inquire_gain("INTS"), nullptr);
    EXPECT_EQ(inquire_arraylist("GAINS"), nullptr);
    // search_data_names also finds array-list names.
    EXPECT_TRUE(search_data_names("L_1D"));
    EXPECT_FALSE(search_data_names("NONE"));
}

TEST_F(DataTables, MapAndArrayShapes)
{
    ASSERT_TRUE(declare_1dgatemap_name("HIGH", 100, 4095));
    const gatestruct *high = inquire_gatemap("HIGH");
    EXPECT_EQ(high->bases[0], 100);
    // The range counts both ends: 4095 - 100 + 1 = 3996.
    EXPECT_EQ(high->ranges[0], 3996);
    EXPECT_EQ(high->space, 4096);   // from channel 0

    ASSERT_TRUE(declare_2dgatemap_name("SQUARE", 10, 19, 5, 9));
    const gatestruct *square = inquire_gatemap("SQUARE");
    EXPECT_EQ(square->bases[1], 5);
    EXPECT_EQ(square->ranges[0], 10);
    EXPECT_EQ(square->ranges[1], 5);
    EXPECT_EQ(square->space, 200);

    struct Case {
        int x0, x1, y0, y1, z0, z1, dim;
        long long space;   // 0: refused
    } cases[] = {
        {0, 9, 0, 0, 0, 0, 1, 40},
        {0, 9, 0, 4, 0, 0, 2, 200},
        {2, 3, 1, 1, 0, 2, 3, 96},
        {0, 536870910, 0, 0, 0, 0, 1, 2147483644},
        {0, 536870911, 0, 0, 0, 0, 1, 0},            // one int more than an int holds
        {0, 65535, 0, 65535, 0, 1, 3, 0},            // computed beyond an int, without overflow
        {-1, 3, 0, 0, 0, 0, 1, 0},
        {0, 3, 2, 1, 0, 0, 2, 0},
    };
    int n = 0;
    for (const auto &c : cases) {
        // Every array gets a unique name, so no refusal comes from a repeated declaration.
        std::string name = "A" + std::to_string(n++);
        bool entered = declare_value_array(name, 1, 0, c.x0, c.x1, c.y0, c.y1, c.z0, c.z1);
        std::string code = code_in(reported());
        ASSERT_EQ(entered, c.space != 0) << name;
        if (!entered) {
            EXPECT_TRUE(code == "D21" || code == "D22") << name << " " << code;
            EXPECT_EQ(inquire_array(name), nullptr);
            continue;
        }
        const arraytable *array = inquire_array(name);
        EXPECT_EQ(array->dim, c.dim) << name;
        EXPECT_EQ(array->space, c.space) << name;
        EXPECT_EQ(array->bases[0], c.x0) << name;
        // The z range is 1 even for a one-dimensional array, since z runs from 0 to 0.
        EXPECT_EQ(array->ranges[2], c.z1 - c.z0 + 1) << name;
    }
    EXPECT_FALSE(declare_2dgatemap_name("HUGE", 0, 65535, 0, 65535));
    EXPECT_EQ(code_in(reported()), "D22");
}

TEST_F(DataTables, GainArrayKeepsDefaultsWhereNotCalibrated)
{
    ASSERT_TRUE(declare_gain_name("GA", 0));
    EXPECT_TRUE(def_gain_array_element(3, 1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(def_gain_array_element(40, 4.0f, 5.0f, 6.0f));
    // Group 1024 is refused; the gain file holds groups 0 to 1023.
    EXPECT_FALSE(def_gain_array_element(1024, 7.0f, 7.0f, 7.0f));
    set_gain_maxgroup("GA", 40);
    const gaintable *gain = inquire_gain("GA");
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->maxgroup, 40);
    EXPECT_EQ(gain->p1[40], 4.0);
    EXPECT_EQ(gain->p3[3], 3.0);
    // Group 41 was never given, so it keeps the defaults p1 0, p2 1 and p3 0.
    EXPECT_EQ(gain->p1[41], 0.0);
    EXPECT_EQ(gain->p2[41], 1.0);
    EXPECT_EQ(gain->p3[41], 0.0);

    // A refused declaration of the same name leaves the first one as it was.
    EXPECT_FALSE(declare_gain_name("GA", 0));
    // After the refused declaration the element and the maxgroup go nowhere: the gain entry, still
    // read through the same pointer, is unchanged.
    EXPECT_FALSE(def_gain_array_element(40, 9.0f, 9.0f, 9.0f));
    set_gain_maxgroup("GA", 100);
    EXPECT_EQ(gain->p1[40], 4.0);
    EXPECT_EQ(gain->maxgroup, 40);
    EXPECT_EQ(code_in(reported()), "D4");
}

TEST_F(DataTables, GainArrayFileHasEveryGroup)
{
    ASSERT_TRUE(declare_gain_name("GA", 0));
    def_gain_array_element(2, 0.5f, 1.5f, 0.25f);
    ASSERT_TRUE(declare_gainword_parms("GW", 1.0f, 1.0f, 1.0f));
    // Only gain arrays get a file; the gain word GW gets none.
    write_gain_array_files();
    EXPECT_NE(access("GW.gainarray", F_OK), 0);
    FILE *file = std::fopen("GA.gainarray", "r");
    ASSERT_NE(file, nullptr);
    char line[200];
    std::vector<std::string> lines;
    while (std::fgets(line, sizeof line, file))
        lines.push_back(line);
    std::fclose(file);
    // The file holds a header line, then one line per group from 0 to 1023, so lines[3] is group
    // 2.
    ASSERT_EQ(lines.size(), 1025u);
    EXPECT_EQ(lines[0], "GA 1024\n");
    EXPECT_EQ(lines[3], "2       0.500000000000       1.500000000000       0.250000000000\n");
    EXPECT_EQ(lines[1024], "1023       0.000000000000       1.000000000000       0.000000000000\n");

    EXPECT_FALSE(write_gainarray("GW"));
    EXPECT_EQ(reported(), "\a***Sort bug: gain array name not found: GW\n\n");
    // Asking to write a gain word's array is a sort bug and sets condcode to 8.
    EXPECT_EQ(condcode, 8);
}

TEST_F(DataTables, EllipticalGatesGoToTheirGateFile)
{
    ASSERT_TRUE(declare_ellipse_gate_name("E3", 3));
    // A three-dimensional gate takes six numbers, where a two-dimensional one takes four.
    declare_ellipse_gate({1, 2, 3, 4, 5, -6});
    declare_ellipse_gate({7, 8, 9, 10, 11, 12});
    end_ellipse_gates(2);
    // space is the gate count given to end_ellipse_gates.
    EXPECT_EQ(inquire_gatemap("E3")->space, 2);
    FILE *file = std::fopen("E3", "r");
    ASSERT_NE(file, nullptr);
    char text[200] = {};
    std::size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    // The file bears the set's name and holds one line per gate, each number followed by a space.
    EXPECT_EQ(std::string(text, n), "1 2 3 4 5 -6 \n7 8 9 10 11 12 \n");

    EXPECT_FALSE(declare_ellipse_gate_name("E4", 4));
    EXPECT_EQ(reported(), "\a***Sort bug: unknown elliptical gate dimension [4]\n\n");
    EXPECT_EQ(inquire_gatemap("E4"), nullptr);

    // A gate file that cannot be written leaves the set entered but not registered.
    ASSERT_EQ(mkdir("BUSY", 0755), 0);
    EXPECT_FALSE(declare_ellipse_gate_name("BUSY", 2));
    EXPECT_EQ(reported(), "\a***Cannot open 'BUSY' to store gate information\n\n");
    EXPECT_NE(inquire_gatemap("BUSY"), nullptr);
    EXPECT_FALSE(search_sort_names("BUSY"));
    declare_ellipse_gate({1, 2, 3, 4});
    end_ellipse_gates(1);
    // The gates after the failure are not counted.
    EXPECT_EQ(inquire_gatemap("BUSY")->space, 0);
}

// The generated program holds a set's gates in a table of MAX_ELLIPSE_GATES: a full set is
// taken, one gate more is reported once, and the gate file never holds more than the table.
TEST_F(DataTables, EllipticalSetsHoldAtMostTheirLimit)
{
    // declare_set declares a two-dimensional set, gives it `gates` gates of four numbers each and
    // closes it with that count.
    auto declare_set = [](const char *name, int gates) {
        ASSERT_TRUE(declare_ellipse_gate_name(name, 2));
        for (int g = 0; g < gates; g++)
            declare_ellipse_gate({g, g, 1, 1});
        end_ellipse_gates(gates);
    };
    auto lines_of = [](const char *name) {
        FILE *file = std::fopen(name, "r");
        int lines = 0;
        // A missing file counts as 0 lines.
        for (int c; file != nullptr && (c = std::fgetc(file)) != EOF;)
            lines += c == '\n';
        if (file != nullptr)
            std::fclose(file);
        return lines;
    };
    declare_set("FULL", MAX_ELLIPSE_GATES);
    EXPECT_EQ(reported(), "");
    EXPECT_EQ(lines_of("FULL"), MAX_ELLIPSE_GATES);

    declare_set("OVER", MAX_ELLIPSE_GATES + 2);
    std::string text = reported();
    EXPECT_EQ(code_in(text), "D23");
    EXPECT_NE(text.find("-- OVER"), std::string::npos) << text;
    // A second "***error" after D23 would mean the overflow was reported again.
    EXPECT_EQ(text.find("***error", text.find("D23") + 1), std::string::npos) << "reported twice: " << text;
    EXPECT_EQ(lines_of("OVER"), MAX_ELLIPSE_GATES);
    EXPECT_EQ(condcode, ERROR);
}

TEST_F(DataTables, GateArrayGroupsAreCheckedPerArray)
{
    ASSERT_TRUE(declare_gatearray("GT1"));
    // 0 means the group was accepted and 1 that it was refused.
    EXPECT_EQ(def_gatearray_element(17, 1, 2), 0);
    EXPECT_EQ(def_gatearray_element(17, 3, 4), 1);
    std::string twice = reported();
    EXPECT_EQ(code_in(twice), "D14");
    EXPECT_NE(twice.find("-- 17\n"), std::string::npos);
    EXPECT_EQ(def_gatearray_element(1024, 3, 4), 1);
    EXPECT_EQ(def_gatearray_element(-1, 3, 4), 1);
    // a new gate array, even a refused one, starts with no group given
    EXPECT_FALSE(declare_gatearray("GT1"));
    EXPECT_EQ(def_gatearray_element(17, 5, 6), 0);
    // This text holds the diagnostics of the -1 group and of the repeated GT1 together, since
    // reported() was not called between them.
    std::string text = reported();
    EXPECT_NE(text.find("D13: group number out of range"), std::string::npos);
    EXPECT_NE(text.find("-- -1"), std::string::npos);
    EXPECT_NE(text.find("D4 "), std::string::npos);
}

TEST_F(DataTables, NoGainDeclaredYet)
{
    // With no gain array declared, an element is a sort bug that names the group.
    EXPECT_FALSE(def_gain_array_element(3, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(reported(), "\a***Sort bug: def_gain_array_element [3]\n\n");
}

} // namespace
