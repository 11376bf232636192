// Event output to the four output streams.
#include "actions/output.h"

// Placeholders: no stream is in use until the OUTPUT statements exist, so there is nothing
// to write.
void write_output_stream_functions() {}
void write_output_stream_resets() {}
