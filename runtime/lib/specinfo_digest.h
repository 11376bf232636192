// The generated code bounds every spectrum's channels with the sizes sortgen compiled into it,
// and places the spectra by the sizes in "specinfo". A "specinfo" edited after the build (smaller
// spectra in the same space) would let one spectrum's counts land in the next, so `tarvik build`
// compiles a digest of the "specinfo" sortgen wrote into the sorter, and the sorter refuses to
// sort with any other.
#pragma once

#include <cstdint>
#include <string>

namespace tarvik {

// The C name of the digest in a sorter built by `tarvik build`; a sorter built otherwise has none
// and is not checked.
inline const char *const specinfo_digest_name = "tarvik_specinfo_digest";

// FNV-1a of 64 bits over BYTES: enough to tell an edited file, and no dependency.
uint64_t specinfo_digest(const std::string &bytes);

// The whole of the file at PATH; false when it cannot be read.
bool read_whole_file(const std::string &path, std::string &bytes);

// False with a message when the sorter carries a digest and PATH differs from it.
bool specinfo_matches_build(const std::string &path, std::string &error);

} // namespace tarvik
