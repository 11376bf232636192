// Test fixture: a scripted stand-in for the labelled-tape library, so that the tape handler's
// mount retries, positioning and reads can be driven into every answer. Each call is recorded.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace fake_tape {

struct call {
    std::string name;           // "mount", "open", "close", ...
    std::string text;           // the volume of a mount, the name of an open
    int a = 0, b = 0;           // mount: mode; open: rewind flag; close: rewind flag; skip: n
};

struct mount_answer {
    int result;
    int error;                  // errno with the result
};

struct script {
    std::deque<mount_answer> mounts;    // once used up, mounts succeed
    int mount_calls_before_stop = -1;   // >= 0: the host's run state becomes 6 at this mount call
    std::deque<int> opens;              // once used up, opens succeed
    std::string file_name = "RUN1";     // what atlgetfilename answers
    std::deque<std::vector<char>> records;   // read in turn; then end of file
    int read_error = 0;                 // < 0: answered once the records are used up
    int skip_result = 0, rewind_result = 0;  // 0: succeed (a skip answers n)
};

void reset();
script &now();
const std::vector<call> &calls();
int count(const std::string &name);

} // namespace fake_tape
