// The Gammasphere translator: a 12-byte event header, then germanium, proton, alpha and
// mass-analyser items, into Eurogam events whose group numbers follow from the detectors.
#pragma once

#include <cstdint>

namespace gsphere {

constexpr uint16_t trigger_group_header = 0x48FF;  // group 255, eight data words
constexpr int trigger_group = 255;
constexpr int fma_group = 254;
constexpr int proton_group_base = 121;
constexpr int alpha_group_base = 256;
constexpr int max_event_words = 128;
constexpr int max_clean_ge_fold = 20;

// eurogam_translator_init: selects the prescan read mode; returns it.
int translator_init();

// eurogam_translator of the Gammasphere deliverable.
int translate(int stream, uint16_t *out, uint16_t *outend);

} // namespace gsphere
