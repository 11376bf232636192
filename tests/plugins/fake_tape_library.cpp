/*
 * Implements the labelled-tape library's C entry points against a script held in file-local state,
 * and records each call as a name, a text and two integers. A test calls reset, fills the script
 * through now(), runs the code under test, then inspects calls() or count(). Mount, open and read
 * answers are taken from the front of their deques. Once a deque is empty, mounts and opens
 * succeed and reads answer read_error. A mount can also set the host's input_run_state to 6.
 */
#include "fake_tape_library.h"

#include <cerrno>
#include <cstring>

#include "korvalis.h"
#include "tarvikcntl.h"

namespace fake_tape {
namespace {

script current;
std::vector<call> recorded;
int mount_calls;

void record(const char *name, const char *text = "", int a = 0, int b = 0)
{
    recorded.push_back({name, text ? text : "", a, b});
}

} // namespace

void reset()
{
    current = {};
    recorded.clear();
    mount_calls = 0;
}

script &now()
{
    return current;
}

const std::vector<call> &calls()
{
    return recorded;
}

int count(const std::string &name)
{
    int n = 0;
    for (const call &c : recorded)
        n += c.name == name;
    return n;
}

} // namespace fake_tape

using namespace fake_tape;

extern "C" {

int atlmount(int, const char *volume, const char *, int mode)
{
    record("mount", volume, mode);
    // mount_calls counts from 0, so a mount_calls_before_stop of 2 sets the state on the third
    // mount; the default -1 never matches.
    if (mount_calls++ == current.mount_calls_before_stop)
        input_run_state = 6;
    if (current.mounts.empty())
        return 0;
    mount_answer a = current.mounts.front();
    current.mounts.pop_front();
    errno = a.error;
    return a.result;
}

int atldismount(int, int tapemark, int unload)
{
    record("dismount", "", tapemark, unload);
    return 0;
}

int atlopen(int, const char *name, int mode, int *blen, int *rlen, int rewind, datarec *)
{
    record("open", name, rewind, mode);
    *blen = *rlen = 1024;
    if (current.opens.empty())
        return 0;
    int r = current.opens.front();
    current.opens.pop_front();
    return r;
}

int atlclose(int, int, int rewind)
{
    record("close", "", rewind);
    return 0;
}

int atlread(int, char *buffer)
{
    record("read");
    if (current.records.empty())
        return current.read_error;
    std::vector<char> r = current.records.front();
    current.records.pop_front();
    std::memcpy(buffer, r.data(), r.size());
    return static_cast<int>(r.size());
}

int atlrewind(int, int flag)
{
    record("rewind", "", flag);
    return current.rewind_result;
}

int atlskip(int, int n)
{
    record("skip", "", n);
    // A skip_result of 0 means success and answers n, so a skip can never be scripted to answer 0.
    return current.skip_result ? current.skip_result : n;
}

int atlverbose(int, int level)
{
    return level;
}

char *atlgetfilename(int)
{
    // strncpy copies at most 17 bytes and never writes name[17], which static initialisation left
    // zero, so longer names are cut but stay terminated; each call overwrites the last answer.
    static char name[18];
    std::strncpy(name, current.file_name.c_str(), 17);
    return name;
}

int atl_set_bailout_status_routine(int, atl_bailout_routine)
{
    return 0;
}

int atlperror(int)
{
    return 0;
}

} // extern "C"
