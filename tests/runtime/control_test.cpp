// PAUSE on a terminal and in a batch sort, and the line a crashing sort program is reported at.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "control.h"
#include "sanitizers.h"
#include "tarvik-unix.h"
#include "test_directory.h"

namespace {

// The child's wait status once it has ended, or -1 when it is still running after the time.
int wait_for(pid_t pid, std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    int status;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

void finish(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// A child whose standard input is fd and that pauses once, then exits 0.
pid_t pausing_child(int fd)
{
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fd, STDIN_FILENO);
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        event_pause();
        _exit(0);
    }
    return pid;
}

} // namespace

TEST(event_pause, a_batch_sort_goes_straight_on)
{
    // a pipe that never delivers a line: reading it would block for ever
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    pid_t pid = pausing_child(p[0]);
    int status = wait_for(pid, std::chrono::seconds(10));
    if (status == -1)
        finish(pid);
    close(p[0]);
    close(p[1]);
    ASSERT_NE(status, -1) << "PAUSE waited on a standard input that is not a terminal";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(event_pause, a_sort_on_a_terminal_waits_for_a_line)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    pid_t pid = pausing_child(terminal);
    int status = wait_for(pid, std::chrono::milliseconds(300));
    EXPECT_EQ(status, -1) << "PAUSE went on without a line";
    ASSERT_EQ(write(master, "\n", 1), 1);
    if (status == -1)
        status = wait_for(pid, std::chrono::seconds(10));
    if (status == -1)
        finish(pid);
    close(terminal);
    close(master);
    ASSERT_NE(status, -1) << "PAUSE did not go on after the line";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(crash_report, names_the_line_of_the_sort_program_and_dies_of_the_signal)
{
    if (tarvik_test::sanitized_build)
        GTEST_SKIP() << "the sanitizers own the crash signals in this build";
    tarvik_test::test_directory dir;
    std::string log = dir / "stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDERR_FILENO);
        tarvik::report_crashes_with_line();
        linenumber = 42;
        std::strcpy(linenumber_file, "detectors.inc");
        volatile int zero = 0;
        volatile int x = 7 / zero;   // the sort program's integer division by zero
        (void)x;
        _exit(0);
    }
    int status = wait_for(pid, std::chrono::seconds(10));
    if (status == -1)
        finish(pid);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGFPE);
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("arithmetic error"), std::string::npos) << text;
    EXPECT_NE(text.find("line 42 of detectors.inc"), std::string::npos) << text;
}

TEST(crash_report, a_crash_signal_sent_from_outside_still_ends_the_sorter)
{
    if (tarvik_test::sanitized_build)
        GTEST_SKIP() << "the sanitizers own the crash signals in this build";
    // no faulting instruction to run again: the signal itself must end the process
    pid_t pid = fork();
    if (pid == 0) {
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        tarvik::report_crashes_with_line();
        raise(SIGSEGV);
        _exit(0);
    }
    int status = wait_for(pid, std::chrono::seconds(10));
    if (status == -1)
        finish(pid);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << "exited with " << status;
}
