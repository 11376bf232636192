// The unpacker's side that the input loop and the tests use: the block whose events
// eurogam_unpack() walks next.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvik {

// Makes the words the current block; eurogam_unpack() then walks its events. The words must
// stay in place until the next call.
void unpack_set_block(const uint16_t *words, size_t nwords);

// Clears what the last event set, so that no pointer into a released block survives.
void unpack_clear_event();

// Events the unpacker found broken since eurogam_unpack_init(). They are counted apart from the
// host's badevents, which belong to the translators: a translator thread may be adding to that
// while the sort unpacks.
extern int unpack_badevents;

} // namespace tarvik
