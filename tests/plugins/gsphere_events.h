// Test fixture: Gammasphere events as they stand on tape, and the Eurogam groups the translator
// must make of them.
#pragma once

#include <cstdint>
#include <vector>

#include "eurogam_events.h"

namespace {

using words = std::vector<uint16_t>;
using datagen::eurogam_event;

struct gs_event {
    words ge{}, protons{}, alphas{}, fma{}; // items as they stand on tape: detector, energy (fma: three words)
    int nneutrons = 0;
    uint16_t separator = 0xFFFF;
    int nwords = -1;                // -1: the header and items
    int clean = -1;                 // -1: the germanium items given
};

words raw(const gs_event &e)
{
    int clean = e.clean >= 0 ? e.clean : static_cast<int>(e.ge.size() / 2);
    int items = static_cast<int>(e.ge.size() + e.protons.size() + e.alphas.size() + e.fma.size());
    int nalphas = static_cast<int>(e.alphas.size() / 2), nprotons = static_cast<int>(e.protons.size() / 2);
    int byte11 = e.nneutrons | (e.fma.empty() ? 0 : 0x40);
    words w{e.separator, static_cast<uint16_t>(e.nwords >= 0 ? e.nwords : 6 + items),
            static_cast<uint16_t>(clean | (clean + 3) << 8), 77, 88,
            static_cast<uint16_t>(nalphas | nprotons << 4 | byte11 << 8)};
    for (const words *part : {&e.ge, &e.protons, &e.alphas, &e.fma})
        w.insert(w.end(), part->begin(), part->end());
    return w;
}

// The groups the translator must write for the event.
eurogam_event translated(const gs_event &e)
{
    int clean = static_cast<int>(e.ge.size() / 2);
    eurogam_event out{{255,
                       {static_cast<uint16_t>(clean + 3), static_cast<uint16_t>(clean), 88, 77,
                        static_cast<uint16_t>(e.fma.empty() ? 0 : 1), static_cast<uint16_t>(e.nneutrons),
                        static_cast<uint16_t>(e.protons.size() / 2), static_cast<uint16_t>(e.alphas.size() / 2)}}};
    for (size_t i = 0; i < e.ge.size(); i += 2)
        out.push_back({e.ge[i] % 1000, {static_cast<uint16_t>(e.ge[i] / 1000), e.ge[i + 1]}});
    for (size_t i = 0; i < e.protons.size(); i += 2)
        out.push_back({e.protons[i] + 121, {e.protons[i + 1]}});
    for (size_t i = 0; i < e.alphas.size(); i += 2)
        out.push_back({e.alphas[i] + 256, {e.alphas[i + 1]}});
    if (!e.fma.empty())
        out.push_back({254, e.fma});
    return out;
}

} // namespace
