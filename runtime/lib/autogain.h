// Automatic gain matching, as the sort loop drives it. The generated perform_autogain() calls,
// per gain array, autogain_readpeaks, autogain_set, autogain for each group and
// autogain_writepeaks; event() asks autogain_initialising() whether the event is part of the
// sample, in which only the autogain commands run.
//
// At the first block the runtime runs perform_autogain() once only to learn the autogain
// spectra (their counts before the sort are kept; what it does to the local data is undone).
// After the sample the spectra, less those counts, are searched, the gains derived and the
// files written; the autogain spectra are put back as they were, the random numbers start again
// and the input is read again from its first event, now sorted with the new gains.
#pragma once

#include <string>
#include <vector>

#include "sort_input.h"

namespace tarvik {

// get_block's rewind hook: called before each block (input_ended: the input has no more). Keep
// while the sample is taken; now, once, when it has been used and the input must be read again
// from the start.
rewind_request autogain_rewind_due(bool input_ended);

// The groups the gain matching could not calibrate, one line each, for the summary.
const std::vector<std::string> &autogain_failures();

} // namespace tarvik
