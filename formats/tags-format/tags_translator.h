// The TAGS translator as the TAGS deliverables call it from their entry points. TAGS events are a
// 0xFFFF marker followed by Fera-style module readouts up to the next marker.
#pragma once

#include <cstdint>

// eurogam_translator_init: clears the group tables and reads the configuration file; the
// reader's result, so that a configuration that could not be read whole stops the sort.
int tags_translator_init();

// eurogam_translator for TAGS data.
int tags_translate(int stream, uint16_t *out, uint16_t *outend);
