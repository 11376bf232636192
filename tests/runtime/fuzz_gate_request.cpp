// A gate change as tarvik serve receives it: any bytes end in the gates or a reason, and gates
// that suit a map give data lines that the map reader takes back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gate_request.h"
#include "mapinfo.h"

namespace {

const char *const maps =
    "       MAP1D WIN                             1    10     0     0  1014     1     0       1014\n"
    "1000 1001\n-1 -1\n"
    "       MAP2D POLY                            1     0     0     0    64    64     0       4096\n"
    "3\n62 62\n63 62\n63 63\n0\n";

void round_trip(const tarvik::serve::gate_request &g, const char *name)
{
    using namespace tarvik;
    map_record r, again;
    std::string error;
    if (!find_map_record(maps, name, r, error))
        std::abort();
    if (!serve::check_gate_request(g, r, error))
        return;
    std::string text = std::string(maps, r.data_begin) + "\n" + serve::gate_data_lines(g, r) +
                       std::string(maps + r.data_end);
    if (!find_map_record(text, name, again, error))
        std::abort();
    size_t numbers = 0;
    for (const auto &p : g.polygons)
        numbers += 1 + 2 * p.size();
    numbers += 2 * g.windows.size();
    if (again.values.size() != numbers + (g.windows.empty() ? 1 : 2))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tarvik::serve::gate_request g;
    std::string error;
    if (!tarvik::serve::parse_gate_request(std::string(reinterpret_cast<const char *>(data), size), g, error)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    round_trip(g, "WIN");
    round_trip(g, "POLY");
    return 0;
}
