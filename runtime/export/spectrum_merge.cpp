/*
 * Adds one sort's spectrum into a running sum, clamping and counting channels that leave their
 * precision's range. It also turns a storage index back into coordinates for the message that
 * reports them.
 */
#include "spectrum_merge.h"

namespace tarvik {

bool same_shape(const Spectrum &a, const Spectrum &b)
{
    // Comparing cells.size() as well lets merge_into index both vectors with the same i.
    return a.type == b.type && a.precision == b.precision && a.nx == b.nx && a.ny == b.ny && a.nz == b.nz &&
           a.cells.size() == b.cells.size();
}

std::string merge_into(Spectrum &sum, const Spectrum &add, MergeOverflow &overflow)
{
    if (!same_shape(sum, add))
        return "spectrum " + sum.name + " differs in shape or precision between the sorts";
    const int64_t limit = channel_limit(sum.precision), floor = channel_floor(sum.precision);
    for (size_t i = 0; i < sum.cells.size(); i++) {
        int64_t total = sum.cells[i] + add.cells[i];
        if (total > limit || total < floor) {
            // overflow is never reset here, so over several merges channels keeps counting and
            // first_cell stays at the first overflow seen. With precision 2, 60000 + 10000 is
            // stored as 65535.
            if (overflow.channels++ == 0)
                overflow.first_cell = i;
            total = total > limit ? limit : floor;
        }
        sum.cells[i] = total;
    }
    return "";
}

std::string cell_text(const Spectrum &spectrum, uint64_t index)
{
    std::string text;
    for_each_cell(spectrum, [&](const Cell &c) {
        // Walks every cell and keeps the first whose index matches, with coordinates from 0 and no
        // axis bases. An index outside the walked storage falls back to "cell N".
        if (!text.empty() || cell_index(spectrum, c.x, c.y, c.z) != index)
            return;
        text = "channel " + std::to_string(c.x);
        if (dimensions(spectrum) >= 2)
            text += " " + std::to_string(c.y);
        if (dimensions(spectrum) == 3)
            text += " " + std::to_string(c.z);
    });
    return text.empty() ? "cell " + std::to_string(index) : text;
}

} // namespace tarvik
