/*
 * Checks at sort time that the specinfo file is byte for byte the one the sorter was built with:
 * the whole file is read, hashed with 64-bit FNV-1a and compared with the weak digest symbol. A
 * sorter linked without that symbol skips the check.
 */
#include "specinfo_digest.h"

#include <fstream>
#include <iterator>

// Weak: the sorters of the tests are built without `tarvik build` and carry no digest.
extern "C" const unsigned long long tarvik_specinfo_digest __attribute__((weak));

namespace tarvik {

uint64_t specinfo_digest(const std::string &bytes)
{
    uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

bool read_whole_file(const std::string &path, std::string &bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reading to end of file sets failbit but not badbit, so only a real read error fails here.
    return !in.bad();
}

bool specinfo_matches_build(const std::string &path, std::string &error)
{
    // A weak symbol with no definition linked in has a null address, so such a sorter always
    // passes.
    if (&tarvik_specinfo_digest == nullptr)
        return true;
    std::string bytes;
    if (read_whole_file(path, bytes) && specinfo_digest(bytes) == tarvik_specinfo_digest)
        return true;
    error = path + " has changed since the sorter was built; run tarvik build again";
    return false;
}

} // namespace tarvik
