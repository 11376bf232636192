/*
 * Tests spectrum export. cell_index and for_each_cell are checked against the generated code's
 * storage order, and text and csv listings are checked as exact strings. The spe, mat and m4b
 * files are decoded byte by byte, and refusals are checked by their messages. Every writer runs
 * through written_bytes on a temporary file and returns a message that is empty on success. The
 * local helpers turn those bytes back into a string or an SpeFile.
 */
#include "spectrum_export.h"
#include "spectrum_fixtures.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace tarvik;
using namespace tarvik_test;

namespace {

std::string written_text(const Spectrum &s, ExportFormat format, std::string &message)
{
    auto bytes = written_bytes([&](FILE *f) { return export_spectrum(s, format, f); }, message);
    return std::string(bytes.begin(), bytes.end());
}

// Reads a 1-D spectrum back from the two records of an spe file.
struct SpeFile {
    std::string name;
    // one holds the three words after the channel count, which the tests expect to be 1.
    uint32_t channels = 0, one[3] = {};
    std::vector<float> counts;
};

SpeFile read_spe(const std::vector<unsigned char> &b)
{
    SpeFile spe;
    // Each record is framed by its byte length before and after it. The first record holds 24
    // bytes: an 8-byte name, the channel count and three more 32-bit words.
    EXPECT_EQ(word_at(b, 0), 24u);
    spe.name.assign(b.begin() + 4, b.begin() + 12);
    spe.channels = word_at(b, 12);
    for (int i = 0; i < 3; i++)
        spe.one[i] = word_at(b, 16 + 4 * i);
    EXPECT_EQ(word_at(b, 28), 24u);
    // The second record holds one 4-byte real per channel, copied bit for bit from its
    // little-endian word.
    EXPECT_EQ(word_at(b, 32), 4 * spe.channels);
    for (uint32_t i = 0; i < spe.channels; i++) {
        uint32_t w = word_at(b, 36 + 4 * i);
        float f;
        std::memcpy(&f, &w, sizeof f);
        spe.counts.push_back(f);
    }
    EXPECT_EQ(word_at(b, 36 + 4 * spe.channels), 4 * spe.channels);
    // Nothing may follow: 4 + 24 + 4 bytes, then 4 + 4n + 4, gives 40 + 4n.
    EXPECT_EQ(b.size(), 40 + 4 * spe.channels);
    return spe;
}

} // namespace

TEST(SpectrumCells, StorageOrderMatchesTheGeneratedAddressing)
{
    // The generated code writes iup = x*ysize+y, the triangle x(x+1)/2+y, and the tetrahedral
    // number x(x+1)(x+2)/6 + y(y+1)/2 + z for sorted coordinates.
    Spectrum plain = make_spectrum("m", SPECTRUM_2D, 4, 3, 5, 0, 15);
    Spectrum sym2 = make_spectrum("t", SPECTRUM_2D_SYMMETRIC, 4, 4, 4, 0, 10);
    Spectrum sym3 = make_spectrum("c", SPECTRUM_3D_SYMMETRIC, 4, 4, 4, 4, 20);
    // Plain: 2 * 5 + 4 = 14, the last of 15 cells.
    EXPECT_EQ(cell_index(plain, 2, 4, 0), 14u);
    // Triangle: 3 * 4 / 2 + 3 = 9, the last of 10 cells.
    EXPECT_EQ(cell_index(sym2, 3, 3, 0), 9u);
    // Tetrahedral: 3 * 4 * 5 / 6 + 3 * 4 / 2 + 3 = 10 + 6 + 3 = 19, the last of 20 cells.
    EXPECT_EQ(cell_index(sym3, 3, 3, 3), 19u);
    // 2 * 3 * 4 / 6 = 4, plus 1 * 2 / 2 = 1, plus z 0.
    EXPECT_EQ(cell_index(sym3, 2, 1, 0), 4u + 1u);
    for (Spectrum *s : {&plain, &sym2, &sym3}) {
        uint64_t expected = 0;
        // for_each_cell must visit cells in storage order, so the indices it meets run from 0 up
        // to the cell count.
        for_each_cell(*s, [&](const Cell &c) { EXPECT_EQ(cell_index(*s, c.x, c.y, c.z), expected++); });
        EXPECT_EQ(expected, s->cells.size()) << s->name;
    }
}

TEST(SpectrumExport, TextAndCsvListTheNonZeroChannels)
{
    Spectrum one = make_spectrum("ge1", SPECTRUM_1D, 4, 8, 0, 0, 8);
    one.cells[2] = 5;
    one.cells[7] = 1;
    Spectrum two = make_spectrum("gege", SPECTRUM_2D, 2, 2, 3, 0, 6);
    // x 1, y 2 of a 2 x 3 matrix is index 1 * 3 + 2 = 5.
    two.cells[1 * 3 + 2] = 9;
    Spectrum three = make_spectrum("cube", SPECTRUM_3D, 1, 2, 2, 2, 8);
    // Index 7 of a 2 x 2 x 2 cube is x 1, y 1, z 1.
    three.cells[7] = 4;
    std::string message;
    // Only non-zero channels are listed, and the header's total is 5 + 1 = 6.
    EXPECT_EQ(written_text(one, ExportFormat::txt, message),
              "# spectrum ge1: 1-D, 8 channels, 4-byte channels, 6 counts\n2 5\n7 1\n");
    EXPECT_EQ(written_text(two, ExportFormat::txt, message),
              "# spectrum gege: 2-D, 2 x 3 channels, 2-byte channels, 9 counts\n1 2 9\n");
    EXPECT_EQ(written_text(one, ExportFormat::csv, message), "channel,count\n2,5\n7,1\n");
    EXPECT_EQ(written_text(two, ExportFormat::csv, message), "x,y,count\n1,2,9\n");
    EXPECT_EQ(written_text(three, ExportFormat::csv, message), "x,y,z,count\n1,1,1,4\n");
    EXPECT_EQ(message, "");

    // channel numbers count from each axis's base; a 32-bit channel may be decremented below 0
    two.base[0] = 100;
    two.base[1] = -1;
    EXPECT_EQ(written_text(two, ExportFormat::csv, message), "x,y,count\n101,1,9\n");
    one.base[0] = 10;
    // A negative count is listed too and lowers the total: 5 - 2 = 3.
    one.cells[7] = -2;
    EXPECT_EQ(written_text(one, ExportFormat::txt, message),
              "# spectrum ge1: 1-D, 8 channels, 4-byte channels, 3 counts\n12 5\n17 -2\n");
}

TEST(SpectrumExport, SpeReadsBackAsTheSpectrum)
{
    Spectrum s = make_spectrum("gesum_long_name", SPECTRUM_1D, 4, 4096, 0, 0, 4096);
    for (int x = 0; x < 4096; x++)
        s.cells[x] = x * 7 % 1001;
    // 2^24; above it, not every integer has an exact 4-byte real.
    s.cells[100] = 16777216; // the largest count a 4-byte real holds exactly
    std::string message;
    SpeFile spe = read_spe(written_bytes([&](FILE *f) { return write_spe(s, f); }, message));
    EXPECT_EQ(message, "");
    // Names are cut to 8 characters, and shorter ones are padded with spaces.
    EXPECT_EQ(spe.name, "gesum_lo");
    EXPECT_EQ(spe.channels, 4096u);
    EXPECT_EQ(spe.one[0], 1u);
    EXPECT_EQ(spe.one[1], 1u);
    EXPECT_EQ(spe.one[2], 1u);
    for (int x = 0; x < 4096; x++)
        ASSERT_EQ(spe.counts[x], static_cast<float>(s.cells[x])) << x;

    Spectrum short_name = make_spectrum("e", SPECTRUM_1D, 2, 3, 0, 0, 3);
    EXPECT_EQ(read_spe(written_bytes([&](FILE *f) { return write_spe(short_name, f); }, message)).name,
              "e       ");
}

TEST(SpectrumExport, MatricesHoldTheCellsAtTheOrigin)
{
    Spectrum s = make_spectrum("ee", SPECTRUM_2D, 4, 100, 200, 0, 100 * 200);
    s.cells[3 * 200 + 150] = 65535;
    s.cells[99 * 200 + 0] = 2;
    std::string message;
    auto mat = written_bytes([&](FILE *f) { return write_matrix(s, 2, f); }, message);
    ASSERT_EQ(message, "");
    // The matrix is written as 4096 x 4096 channels of 2 bytes, whatever the spectrum's size.
    ASSERT_EQ(mat.size(), 4096u * 4096u * 2u);
    // The little-endian 16-bit channel at row x, column y.
    auto cell16 = [&](size_t x, size_t y) { return mat[(x * 4096 + y) * 2] | mat[(x * 4096 + y) * 2 + 1] << 8; };
    EXPECT_EQ(cell16(3, 150), 65535);
    EXPECT_EQ(cell16(99, 0), 2);
    // A plain matrix is not mirrored, so the transposed cell stays empty.
    EXPECT_EQ(cell16(150, 3), 0);
    size_t nonzero = 0;
    for (unsigned char b : mat)
        nonzero += b != 0;
    // 65535 fills two bytes and 2 fills one, so three non-zero bytes show that nothing else was
    // written.
    EXPECT_EQ(nonzero, 3u);

    s.cells[5] = 70000;
    auto m4b = written_bytes([&](FILE *f) { return write_matrix(s, 4, f); }, message);
    ASSERT_EQ(m4b.size(), 4096u * 4096u * 4u);
    // Cell 5 of a 200-column spectrum is x 0, y 5. Its 70000 counts need the 4-byte format.
    EXPECT_EQ(word_at(m4b, 5 * 4), 70000u);
    EXPECT_EQ(word_at(m4b, (3 * 4096 + 150) * 4), 65535u);
}

TEST(SpectrumExport, SymmetricMatrixIsUnfolded)
{
    Spectrum s = make_spectrum("sym", SPECTRUM_2D_SYMMETRIC, 4, 10, 10, 0, 55);
    // A symmetric spectrum stores each pair once. Unfolding writes it at both x, y and y, x, and a
    // diagonal cell once.
    s.cells[cell_index(s, 7, 2, 0)] = 11;
    s.cells[cell_index(s, 4, 4, 0)] = 3;
    std::string message;
    auto m4b = written_bytes([&](FILE *f) { return write_matrix(s, 4, f); }, message);
    EXPECT_EQ(word_at(m4b, (7 * 4096 + 2) * 4), 11u);
    EXPECT_EQ(word_at(m4b, (2 * 4096 + 7) * 4), 11u);
    EXPECT_EQ(word_at(m4b, (4 * 4096 + 4) * 4), 3u);
}

TEST(SpectrumExport, RefusalsSayWhy)
{
    Spectrum one = make_spectrum("ge1", SPECTRUM_1D, 4, 8, 0, 0, 8);
    Spectrum two = make_spectrum("gege", SPECTRUM_2D, 4, 2, 2, 0, 4);
    // Cell 3 is x 1, y 1. 65536 is one past the 2-byte limit of 65535.
    two.cells[3] = 65536;
    Spectrum three = make_spectrum("cube", SPECTRUM_3D, 1, 2, 2, 2, 8);
    // 8192 channels on x exceed the matrix's 4096.
    Spectrum wide = make_spectrum("wide", SPECTRUM_2D, 1, 8192, 2, 0, 8192 * 2);
    Spectrum negative = make_spectrum("back", SPECTRUM_2D, 4, 2, 2, 0, 4);
    negative.cells[1] = -3;
    const struct {
        const Spectrum *spectrum;
        ExportFormat format;
        const char *message;
    } cases[] = {
        {&one, ExportFormat::mat, "spectrum ge1 is 1-D: a matrix holds 2-D spectra"},
        {&one, ExportFormat::m4b, "spectrum ge1 is 1-D: a matrix holds 2-D spectra"},
        {&three, ExportFormat::spe, "spectrum cube is 3-D: the spe format holds 1-D spectra"},
        {&two, ExportFormat::spe, "spectrum gege is 2-D: the spe format holds 1-D spectra"},
        {&three, ExportFormat::mat, "spectrum cube is 3-D: the mat format holds 2-D spectra"},
        {&wide, ExportFormat::m4b, "spectrum wide has 8192 x 2 channels: a matrix holds at most 4096 x 4096"},
        {&two, ExportFormat::mat,
         "spectrum gege channel 1 1 holds 65536 counts, which a 2-byte matrix channel cannot hold: use m4b"},
        {&negative, ExportFormat::mat,
         "spectrum back channel 0 1 holds -3 counts, which a 2-byte matrix channel cannot hold: use m4b"},
    };
    // The written bytes are ignored; only the refusal message is checked.
    for (const auto &c : cases) {
        std::string message;
        written_text(*c.spectrum, c.format, message);
        EXPECT_EQ(message, c.message);
    }
}

TEST(SpectrumExport, FormatNames)
{
    ExportFormat f;
    EXPECT_TRUE(parse_export_format("m4b", f));
    EXPECT_EQ(f, ExportFormat::m4b);
    // Names are matched case-sensitively, and the empty name is refused.
    EXPECT_FALSE(parse_export_format("MAT", f));
    EXPECT_FALSE(parse_export_format("", f));
}
