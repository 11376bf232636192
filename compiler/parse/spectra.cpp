// *SPECTRA: each spectrum's shape, indices, precision and DISC flag.
#include "parse/parse_context.h"

#include <cstdio>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "semantics/spectra.h"

namespace {

// Read-only view of parse.range, filled by the range rules before spectrum_define reads its values
// and error flags.
const RangeList &range = parse.range;

// Set by spectrum_axes, with y replaced by spectrum_y and x fixed by spectrum_shape; each
// spectrum_define uses it until the next spectrum_axes.
struct SpectrumShape {
    int spectype = 0, x = 0, y = 0, z = 0;
} shape;

} // namespace

void spectrum_axes(int spectype, int y, int z)
{
    shape = {spectype, 0, y, z};
}

void spectrum_y(int y)
{
    shape.y = y;
}

void spectrum_shape(int x)
{
    shape.x = x;
    // A y or z given as SAME_AS_X takes x: with x = 4096, such a y becomes 4096.
    if (shape.y == SAME_AS_X)
        shape.y = x;
    if (shape.z == SAME_AS_X)
        shape.z = x;
    if (trace >= 3) {
        std::fprintf(yyerfp, "xchans=%d\n", x);
        if (shape.spectype == SPEC_SYM3D)
            std::fprintf(yyerfp, "$0=%d\n", x);
    }
}

void spectrum_define(int name, int has_range, int precision, int disc)
{
    std::string spectrum = name_of(name);
    // Both range errors are reported, but the spectrum is still defined.
    if (has_range && range.sequence_error)
        report(Diag::S2, spectrum.c_str(), statement_line());
    if (has_range && range.range_error)
        report(Diag::S10, spectrum.c_str(), statement_line());
    // A negative precision means none was given: 32 bits for a 1D spectrum, 16 for any other
    // shape.
    if (precision < 0)
        precision = shape.spectype == SPEC_1D ? 32 : 16;
    define_spectrum(spectrum, has_range ? range.values : std::vector<int>(), shape.spectype, shape.x, shape.y,
                    shape.z, precision, disc);
}
