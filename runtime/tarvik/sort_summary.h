// The summary of a sort cut into shares: the counts of the workers' summaries added up, as the
// summary of one sorter over the whole input reads.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarvik {

// The workers' summaries (standard output of each sorter, in share order) as one. A line that
// is no count (a file most of whose blocks were bad) is kept, once.
// `outputs` holds the lines of the output streams, whose events one more sorter joined.
std::string combined_summary(const std::vector<std::string> &summaries, double seconds, size_t spectra,
                             const std::string &outputs = "");

} // namespace tarvik
