// Fuzz target: arbitrary bytes as the generated code of a sort directory, read to cut a sort into
// shares: "ccode.sort", NUL, "cdata.sort", NUL, a "mapinfo" the shares started from, NUL, one
// share's "mapinfo" at its end. The readers must answer without reading out of bounds; every
// array they call SAVE is one the code writes back, and a combination to which one more share
// adds nothing stays as it is.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "carried_words.h"
#include "saved_arrays.h"

namespace {

std::vector<std::string> parts(const std::string &in)
{
    std::vector<std::string> out(1);
    for (char c : in)
        if (c == '\0' && out.size() < 4)
            out.emplace_back();
        else
            out.back() += c;
    out.resize(4);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> p = parts(std::string(reinterpret_cast<const char *>(data), size));
    (void)tarvik::carried_sortword(p[0], p[1]);
    std::vector<tarvik::saved_array> arrays;
    std::string why;
    if (!tarvik::saved_arrays_of(p[0], p[1], arrays, why))
        return 0;
    for (const tarvik::saved_array &a : arrays)
        if (p[0].find("array(\"" + a.name + "\"") == std::string::npos)
            std::abort();
    // a share that counted nothing on top of a combination changes nothing
    std::string out, again;
    if (!arrays.empty() && tarvik::combine_arrays(arrays, p[2], {p[3]}, out, why) &&
        (!tarvik::combine_arrays(arrays, out, {out}, again, why) || again != out))
        std::abort();
    return 0;
}
