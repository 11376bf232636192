// The simple list translator: events in the Xsys framing whose data words are plain parameter
// words, the i-th word of an event being parameter i. It needs no configuration.
#pragma once

#include <cstdint>

// eurogam_translator: each data word i becomes the one-word group i + 1.
int list_translate(int stream, uint16_t *out, uint16_t *outend);
