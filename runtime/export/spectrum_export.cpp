/*
 * Turns a Spectrum into text (txt, csv) or binary (spe, mat, m4b) output on an open FILE.
 * export_spectrum dispatches on the format that parse_export_format read from its name. The text
 * writers print only non-zero channels through for_each_cell, with the axis bases added. The
 * binary writers build their bytes in memory and write them little-endian whatever the host's
 * order. Every writer ends with write_failed, so its result is empty only when the stream reported
 * no error and flushed.
 */
#include "spectrum_export.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <vector>

namespace tarvik {

namespace {

constexpr int matrix_side = 4096;

// Least significant byte first, so 24 comes out as the bytes 24, 0, 0, 0.
void put_word(std::vector<unsigned char> &bytes, uint32_t word)
{
    for (int i = 0; i < 4; i++)
        bytes.push_back(static_cast<unsigned char>(word >> (8 * i)));
}

// TEXT cut or padded with blanks to WIDTH bytes, one byte at a time: a range insert after
// push_back draws a false -Wstringop-overflow from GCC 12 at -O3.
void put_padded(std::vector<unsigned char> &bytes, const std::string &text, size_t width)
{
    for (size_t i = 0; i < width; i++)
        bytes.push_back(static_cast<unsigned char>(i < text.size() ? text[i] : ' '));
}

void write_bytes(const std::vector<unsigned char> &bytes, FILE *out)
{
    std::fwrite(bytes.data(), 1, bytes.size(), out);
}

std::string write_failed(FILE *out)
{
    // Flushing here makes buffered write errors show before the caller closes the file; the
    // message gives the text of errno as it stands.
    return std::ferror(out) || std::fflush(out) != 0 ? std::string("cannot write the output file: ") +
                                                           std::strerror(errno)
                                                     : std::string();
}

std::string wrong_dimensions(const Spectrum &spectrum, const char *format, const char *holds)
{
    return "spectrum " + spectrum.name + " is " + std::to_string(dimensions(spectrum)) + "-D: the " + format +
           " format holds " + holds + " spectra";
}

} // namespace

bool parse_export_format(const std::string &name, ExportFormat &format)
{
    // On an unknown name, format is left untouched.
    static const struct {
        const char *name;
        ExportFormat format;
    } formats[] = {{"txt", ExportFormat::txt}, {"spe", ExportFormat::spe}, {"mat", ExportFormat::mat},
                   {"m4b", ExportFormat::m4b}, {"csv", ExportFormat::csv}};
    for (const auto &f : formats)
        if (name == f.name) {
            format = f.format;
            return true;
        }
    return false;
}

void write_channel_lines(const Spectrum &spectrum, FILE *out)
{
    const int dims = dimensions(spectrum);
    const int *b = spectrum.base;
    for_each_cell(spectrum, [&](const Cell &c) {
        // Zero channels are skipped, and each coordinate gets its axis base added so the output
        // shows the sort program's channel numbers.
        if (c.count == 0)
            return;
        if (dims == 1)
            std::fprintf(out, "%d %" PRId64 "\n", c.x + b[0], c.count);
        else if (dims == 2)
            std::fprintf(out, "%d %d %" PRId64 "\n", c.x + b[0], c.y + b[1], c.count);
        else
            std::fprintf(out, "%d %d %d %" PRId64 "\n", c.x + b[0], c.y + b[1], c.z + b[2], c.count);
    });
}

std::string write_txt(const Spectrum &spectrum, FILE *out)
{
    std::fprintf(out, "# spectrum %s: %s, %d-byte channels, %" PRId64 " counts\n", spectrum.name.c_str(),
                 shape_text(spectrum).c_str(), spectrum.precision, total_counts(spectrum));
    write_channel_lines(spectrum, out);
    return write_failed(out);
}

std::string write_csv(const Spectrum &spectrum, FILE *out)
{
    static const char *headers[] = {"channel,count", "x,y,count", "x,y,z,count"};
    const int dims = dimensions(spectrum);
    // dims is 1 to 3, so this picks the header matching the row layout written below.
    std::fprintf(out, "%s\n", headers[dims - 1]);
    const int *b = spectrum.base;
    for_each_cell(spectrum, [&](const Cell &c) {
        if (c.count == 0)
            return;
        if (dims == 1)
            std::fprintf(out, "%d,%" PRId64 "\n", c.x + b[0], c.count);
        else if (dims == 2)
            std::fprintf(out, "%d,%d,%" PRId64 "\n", c.x + b[0], c.y + b[1], c.count);
        else
            std::fprintf(out, "%d,%d,%d,%" PRId64 "\n", c.x + b[0], c.y + b[1], c.z + b[2], c.count);
    });
    return write_failed(out);
}

std::string write_spe(const Spectrum &spectrum, FILE *out)
{
    if (dimensions(spectrum) != 1)
        return wrong_dimensions(spectrum, "spe", "1-D");
    const uint32_t channels = static_cast<uint32_t>(spectrum.nx);
    std::vector<unsigned char> bytes;
    // First record: its length 24 (8 name bytes and four words) goes before it and again after it.
    put_word(bytes, 24);
    put_padded(bytes, spectrum.name, 8);
    for (uint32_t word : {channels, 1u, 1u, 1u})
        put_word(bytes, word);
    put_word(bytes, 24);
    put_word(bytes, 4 * channels);
    // Second record, 4 bytes per channel; a 1024-channel spectrum makes 4 + 24 + 4 + 4 + 4096 + 4
    // = 4136 bytes in all. Channels past the stored cells are written as 0.
    for (uint32_t x = 0; x < channels; x++) {
        float value = x < spectrum.cells.size() ? static_cast<float>(spectrum.cells[x]) : 0.0f;
        uint32_t word;
        // The float's bit pattern is copied into an integer so that put_word writes it in
        // little-endian order.
        std::memcpy(&word, &value, sizeof word);
        put_word(bytes, word);
    }
    put_word(bytes, 4 * channels);
    write_bytes(bytes, out);
    return write_failed(out);
}

namespace {

std::string matrix_fits(const Spectrum &spectrum, int channel_bytes)
{
    // An empty result means the spectrum fits; any other text is the refusal shown to the user.
    if (dimensions(spectrum) == 1)
        return "spectrum " + spectrum.name + " is 1-D: a matrix holds 2-D spectra";
    if (dimensions(spectrum) == 3)
        return wrong_dimensions(spectrum, channel_bytes == 2 ? "mat" : "m4b", "2-D");
    if (spectrum.nx > matrix_side || spectrum.ny > matrix_side)
        return "spectrum " + spectrum.name + " has " + std::to_string(spectrum.nx) + " x " +
               std::to_string(spectrum.ny) + " channels: a matrix holds at most 4096 x 4096";
    return "";
}

} // namespace

std::string write_matrix(const Spectrum &spectrum, int channel_bytes, FILE *out)
{
    std::string refused = matrix_fits(spectrum, channel_bytes);
    if (!refused.empty())
        return refused;
    // A symmetric spectrum stores the triangle x >= y of an nx x nx square, whatever its ny says.
    const bool symmetric = spectrum.type == SPECTRUM_2D_SYMMETRIC;
    const int64_t limit = channel_limit(channel_bytes);
    const int64_t floor = channel_floor(channel_bytes);
    // One row of 4096 channels is built at a time, so a mat file is 4096 x 8192 bytes (32 MiB) and
    // an m4b file twice that, whatever the spectrum's size.
    std::vector<unsigned char> row(static_cast<size_t>(matrix_side) * channel_bytes);
    for (int x = 0; x < matrix_side; x++) {
        unsigned char *p = row.data();
        for (int y = 0; y < matrix_side; y++) {
            // For a symmetric spectrum both (x, y) and (y, x) lie inside when the larger is below
            // nx, and count_at reads both from the stored triangle.
            const bool inside = symmetric ? std::max(x, y) < spectrum.nx : x < spectrum.nx && y < spectrum.ny;
            const int64_t count = inside ? count_at(spectrum, x, y) : 0;
            // A 2-byte channel takes 0 to 65535 and a 4-byte one the signed 32-bit range; rows
            // written before a refusal stay in the file.
            if (count > limit || count < floor)
                return "spectrum " + spectrum.name + " channel " + std::to_string(x) + " " + std::to_string(y) +
                       " holds " + std::to_string(count) + " counts, which a " + std::to_string(channel_bytes) +
                       "-byte matrix channel cannot hold" + (channel_bytes == 2 ? ": use m4b" : "");
            // The low channel_bytes bytes of the count, least significant first.
            for (int b = 0; b < channel_bytes; b++)
                *p++ = static_cast<unsigned char>(count >> (8 * b));
        }
        write_bytes(row, out);
    }
    return write_failed(out);
}

std::string export_spectrum(const Spectrum &spectrum, ExportFormat format, FILE *out)
{
    switch (format) {
    case ExportFormat::txt:
        return write_txt(spectrum, out);
    case ExportFormat::spe:
        return write_spe(spectrum, out);
    case ExportFormat::mat:
        return write_matrix(spectrum, 2, out);
    case ExportFormat::m4b:
        return write_matrix(spectrum, 4, out);
    case ExportFormat::csv:
        return write_csv(spectrum, out);
    }
    // Reached only for a value outside the listed enumerators.
    return "unknown format";
}

} // namespace tarvik
