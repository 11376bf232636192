// Writes a spectrum in the formats of the viewers and scripts physicists use. Each writer
// returns an empty string on success, else a message for the user; on failure the output
// file may be incomplete and the caller removes it.
#pragma once

#include "spectrum_data.h"

#include <cstdio>
#include <string>

namespace tarvik {

enum class ExportFormat { txt, spe, mat, m4b, csv };

// "txt", "spe", ... to the format; false for an unknown name.
bool parse_export_format(const std::string &name, ExportFormat &format);

// One line per non-zero channel: "x count", "x y count" or "x y z count".
void write_channel_lines(const Spectrum &spectrum, FILE *out);

std::string write_txt(const Spectrum &spectrum, FILE *out);
std::string write_csv(const Spectrum &spectrum, FILE *out);

// Two unformatted records: the 8-character name with the channel count and 1, 1, 1; then the
// channels as 4-byte reals. Record lengths are 4-byte little-endian words before and after.
std::string write_spe(const Spectrum &spectrum, FILE *out);

// A 4096 x 4096 matrix with 2-byte (mat) or 4-byte (m4b) little-endian channels: row x holds
// the channels y = 0..4095. A smaller spectrum sits at the origin; a symmetric one is unfolded.
std::string write_matrix(const Spectrum &spectrum, int channel_bytes, FILE *out);

std::string export_spectrum(const Spectrum &spectrum, ExportFormat format, FILE *out);

} // namespace tarvik
