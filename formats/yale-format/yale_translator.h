// The Yale translator: events of module readouts in increasing module order, with a start module
// 0 and a special module 24, into Eurogam events of energy/time pairs.
#pragma once

#include <cstdint>

namespace yale {

// eurogam_translator_init of the Yale deliverable: clears the tables, reads the configuration
// and reports success whatever the reader returned.
int translator_init();

// eurogam_translator of the Yale deliverable.
int translate(int stream, uint16_t *out, uint16_t *outend);

} // namespace yale
