// The progress line of a sort cut into shares: the blocks and events of every worker, read from
// the live files the workers count into, added up into one line.
#pragma once

#include <string>
#include <vector>

namespace tarvik {

// Rewrites the line on standard error every half second until stop_worker_progress.
void start_worker_progress(const std::vector<std::string> &worker_dirs);
void stop_worker_progress();

} // namespace tarvik
