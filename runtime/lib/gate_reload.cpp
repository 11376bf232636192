/*
 * Keeps a list of the gate maps the readers have filled, with the mapinfo time stamp taken when
 * the first one was remembered, and reads them all again once that stamp changes. The reloading
 * flag stops the readers' own remember_gate_map calls during a reload from altering the list.
 * Afterwards a message is sent, and the stamp and event count are written to the applied file.
 */
#include "gate_reload.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "mapinfo.h"
#include "services.h"
#include "tarvik-unix.h"

namespace tarvik {
namespace {

struct remembered_map {
    std::string name;
    void *address;
    int dims;
};

std::vector<remembered_map> maps;
long long read_stamp = 0;
bool reloading = false;

} // namespace

long long mapinfo_stamp()
{
    struct stat st;
    if (stat("mapinfo", &st) != 0)
        return 0;
    return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

void remember_gate_map(const char *name, void *address, int dims)
{
    if (reloading)
        return;
    if (maps.empty())
        read_stamp = mapinfo_stamp();
    for (remembered_map &m : maps)
        if (m.name == name) {
            m = {name, address, dims};
            return;
        }
    maps.push_back({name, address, dims});
}

void reload_changed_gate_maps(uint64_t events)
{
    if (maps.empty())
        return;
    long long stamp = mapinfo_stamp();
    if (stamp == 0 || stamp == read_stamp)
        return;
    read_stamp = stamp;
    reloading = true;
    bool ok = true;
    for (const remembered_map &m : maps)
        ok = (m.dims == 1 ? readgatemap1d(m.name.c_str(), m.address) : readgatemap2d(m.name.c_str(), m.address)) == 0 && ok;
    reloading = false;
    std::string line = "gate maps read anew from mapinfo after event " + std::to_string(events) +
                       (ok ? "" : " (not all: see above)") + "\n";
    sort_message(line.c_str(), 0);
    replace_text_file(gates_applied_file, std::to_string(stamp) + " " + std::to_string(events) + "\n");
}

} // namespace tarvik
