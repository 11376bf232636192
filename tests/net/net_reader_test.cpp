// The network reader on its own: the checks on an answer, the socket's open and its failures,
// requests and answers over loopback (a spoofed sender, answers too long or too short, no
// server), the conversion of a block to host order and the poll loop.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "net_spy.h"
#include "online_frame.h"
#include "test_host.h"
#include "udp_fixture.h"

// The extern declaration gives this const array external linkage, which a namespace-scope const
// would otherwise lack, so other translation units can refer to it by name.
extern const char variant[];
const char variant[] = "Xsys";
int event_block_length = 32768;

namespace {

using clock_type = std::chrono::steady_clock;

// Uses the steady clock, so the elapsed time cannot jump when the wall clock is changed.
double seconds_since(clock_type::time_point t)
{
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

// Counts the entries of /proc/self/fd, which include "." and ".." and the descriptor opendir
// itself holds, so only the difference between two calls means anything; a failed opendir counts
// 0.
int open_descriptors()
{
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    while (d && readdir(d))
        n++;
    if (d)
        closedir(d);
    return n;
}

// A view of the string's bytes with no copy, valid only while s lives and is unchanged.
const unsigned char *bytes_of(const std::string &s)
{
    return reinterpret_cast<const unsigned char *>(s.data());
}

// The buffer holds 70000 bytes, more than any UDP datagram, so no read of up to 32768 bytes can
// overrun it; TearDown closes stream 1, so every test starts with no socket.
struct net_reader : ::testing::Test {
    std::vector<char> buffer = std::vector<char>(70000);
    void SetUp() override
    {
        test_host::reset();
        reset_spy_counters();
        event_block_length = 32768;
    }
    void TearDown() override { sortSpyClose(1); }

    // The open's announcement is captured and dropped; an ASSERT failing here ends only this
    // helper, not the test that called it.
    void open_to(int port)
    {
        testing::internal::CaptureStdout();
        int rc = sortSpyOpen(1, "127.0.0.1", &port);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(rc, 0);
    }
    int read(int maxsize = 32768) { return sortSpyRead(1, buffer.data(), maxsize); }
    std::string got(int n) const { return std::string(buffer.data(), static_cast<size_t>(n)); }
};

// The counters are running totals across the steps, so each row depends on the rows before it.
TEST(net_answer, numbering_lengths_and_end)
{
    struct step {
        long length;
        uint32_t number;
        int result;
        unsigned long long lost, skipped, duplicates;
    };
    // One reader's answers in turn; the counters are running totals.
    const step steps[] = {
        {100, 1, 100, 0, 0, 0},       // the first block
        {100, 2, 100, 0, 0, 0},
        {100, 5, 100, 2, 0, 0},       // blocks 3 and 4 never came
        {100, 5, 0, 2, 0, 1},         // the same block again
        {12, 6, 12, 2, 0, 1},         // just long enough for its number
        {11, 7, 0, 2, 1, 1},          // too short to be numbered
        {32769, 7, 0, 2, 2, 1},       // longer than the buffer
        {32768, 7, 32768, 2, 2, 1},
        {100, 1, 100, 2, 2, 1},       // a server that started again loses nothing
        {0, 0, -2, 2, 2, 1},          // the end of the source
    };
    reset_spy_counters();
    for (const step &s : steps) {
        // numbered_block writes the number into bytes 8-11 only when the block has at least 12
        // bytes, so the 11-byte step holds no number and is counted as skipped.
        std::string answer = numbered_block(s.number, static_cast<size_t>(s.length < 40000 ? s.length : 0));
        // The bytes never exceed 32768, the maximum passed below; in the 32769 step the reported
        // length is one more than the bytes held, so the answer is refused from its length alone.
        answer.resize(static_cast<size_t>(s.length < 32768 ? s.length : 32768));
        // Lost blocks come from the gap in numbers: after block 2, block 5 adds 5 - 2 - 1 = 2; a
        // repeat of the last number counts as a duplicate and returns 0.
        EXPECT_EQ(check_spy_answer(bytes_of(answer), s.length, 32768), s.result) << s.length << " #" << s.number;
        EXPECT_EQ(spy_counters.lost.load(), s.lost) << s.length << " #" << s.number;
        EXPECT_EQ(spy_counters.skipped.load(), s.skipped) << s.length << " #" << s.number;
        EXPECT_EQ(spy_counters.duplicates.load(), s.duplicates) << s.length << " #" << s.number;
    }
    // The zero-length answer returned -2 and also left that value here.
    EXPECT_EQ(spy_source_ended, -2);
}

// Only the first whitespace-delimited token of the source is the host, with leading blanks and
// newlines skipped; port 0 is reported as 16000.
TEST_F(net_reader, open_names_the_host_and_port_and_fails_cleanly)
{
    struct open_case {
        const char *source;
        int port;
        int result;
        const char *printed;
    };
    const open_case cases[] = {
        {"127.0.0.1", 0, 0, "sortSpyOpen: stream 1 Host 127.0.0.1 => 7f000001 port 16000\n"},
        {"127.0.0.1 10.1.2.3\n", 17000, 0, "sortSpyOpen: stream 1 Host 127.0.0.1 => 7f000001 port 17000\n"},
        {"\n  127.0.0.2\tother", 17000, 0, "sortSpyOpen: stream 1 Host 127.0.0.2 => 7f000002 port 17000\n"},
        {"", 17000, -1, "Spy open: Gethostbyname error, Host not found <>\n"},
        {"127.0.0.1", 70000, -1, "Spy open: port 70000 out of range\n"},
        // A broadcast address is refused once the socket exists: the socket is closed again.
        {"255.255.255.255", 17000, -1,
         "sortSpyOpen: stream 1 Host 255.255.255.255 => ffffffff port 17000\nSpy open: connect error, errno = "},
    };
    int before = open_descriptors();
    for (const open_case &c : cases) {
        int port = c.port;
        testing::internal::CaptureStdout();
        EXPECT_EQ(sortSpyOpen(1, c.source, &port), c.result) << c.source;
        std::string printed = testing::internal::GetCapturedStdout();
        // Only the expected prefix is compared, since the broadcast case ends with an errno that
        // differs between systems.
        EXPECT_EQ(printed.substr(0, std::strlen(c.printed)), c.printed) << "the errno varies";
        // A success leaves the shared socket open and a failure leaves none, including after a
        // success on an earlier iteration.
        EXPECT_EQ(sock >= 0, c.result == 0);
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(sortSpyClose(1), 0);
    EXPECT_EQ(sortSpyClose(1), 0) << "a second close has no socket to close";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Spy close ...\nSpy close ...\n");
    // Three successful opens in a row without a close, plus three failures, must leave the
    // descriptor count unchanged.
    EXPECT_EQ(open_descriptors(), before) << "no socket is left open by opens, failed or repeated";
}

TEST_F(net_reader, sends_the_request_and_takes_the_answer)
{
    scripted_server server;
    std::string request;
    int request_port = 0;
    server.start(1, [&](int, const std::string &r, const sockaddr_in &from) {
        request = r;
        request_port = ntohs(from.sin_port);
        server.socket.send_to(from, numbered_block(1, 600, 'a'));
    });
    open_to(server.socket.port());
    ASSERT_EQ(read(), 600);
    EXPECT_EQ(got(600), numbered_block(1, 600, 'a'));
    // The request is 100 bytes, all zero except byte 1, which is 1.
    std::string expected(100, '\0');
    expected[1] = 1;
    EXPECT_EQ(request, expected);
    EXPECT_NE(request_port, server.socket.port()) << "the reader has a port of its own";
}

TEST_F(net_reader, keeps_requests_in_flight_and_takes_the_answers_in_order)
{
    scripted_server server;
    std::atomic<int> requests{0};
    server.start(8, [&](int i, const std::string &, const sockaddr_in &from) {
        requests = i;
        server.socket.send_to(from, numbered_block(static_cast<uint32_t>(i), 100, 'n'));
    });
    open_to(server.socket.port());
    ASSERT_EQ(read(), 100);
    EXPECT_EQ(got(100), numbered_block(1, 100, 'n'));
    // Waits up to about 100 ms for the server to see a second request, which the reader sends
    // without a second read.
    for (int i = 0; i < 100 && requests < 2; i++)
        usleep(1000);
    EXPECT_GE(requests.load(), 2) << "the next block is asked for before the reader wants it";
    // The server thread stops at the first request that does not arrive within its receive wait,
    // so the test can end before all 8 requests are answered.
    for (uint32_t i = 2; i <= 5; i++) {
        ASSERT_EQ(read(), 100) << "read " << i;
        EXPECT_EQ(got(100), numbered_block(i, 100, 'n'));
    }
    EXPECT_EQ(spy_counters.lost.load() + spy_counters.duplicates.load(), 0u);
}

TEST_F(net_reader, takes_no_datagram_from_any_other_sender)
{
    scripted_server server;
    loopback_socket intruder;
    // The intruder's 200-byte block reaches the reader 20 ms before the server's 300-byte one, so
    // a reader that accepted any sender would return 200.
    server.start(2, [&](int i, const std::string &, const sockaddr_in &from) {
        intruder.send_to(from, numbered_block(static_cast<uint32_t>(i), 200, 'E'));
        usleep(20000);
        server.socket.send_to(from, numbered_block(static_cast<uint32_t>(i), 300, 'g'));
    });
    open_to(server.socket.port());
    for (uint32_t i = 1; i <= 2; i++) {
        ASSERT_EQ(read(), 300) << "read " << i;
        EXPECT_EQ(got(300), numbered_block(i, 300, 'g'));
    }
}

TEST_F(net_reader, skips_and_counts_answers_too_long_or_too_short)
{
    scripted_server server;
    server.start(3, [&](int i, const std::string &, const sockaddr_in &from) {
        // Indexed by the request number from 1: 40000 bytes is too long, 5 is too short to hold a
        // number, and 1000 is a valid block numbered 3.
        const size_t sizes[] = {40000, 5, 1000};
        server.socket.send_to(from, numbered_block(static_cast<uint32_t>(i), sizes[i - 1], 'k'));
    });
    open_to(server.socket.port());
    EXPECT_EQ(read(), 0) << "40000 bytes do not fit in 32768";
    EXPECT_EQ(read(), 0) << "5 bytes hold no block number";
    ASSERT_EQ(read(), 1000);
    EXPECT_EQ(got(1000), numbered_block(3, 1000, 'k'));
    EXPECT_EQ(spy_counters.skipped.load(), 2u);
    // Block 3 arriving after none gives 3 - 0 - 1 = 2 lost, on top of the 2 skipped.
    EXPECT_EQ(spy_counters.lost.load(), 2u) << "the skipped blocks' numbers are missing too";
}

TEST_F(net_reader, with_no_server_reads_nothing_within_a_second)
{
    // On loopback, a request to a port with nothing bound is refused, and the reader must treat
    // that as no block, not as an error.
    open_to(free_port());
    for (int i = 0; i < 2; i++) {
        auto start = clock_type::now();
        EXPECT_EQ(read(), 0) << "its own request is no answer";
        EXPECT_LT(seconds_since(start), 1.5);
    }
    EXPECT_GE(sock, 0) << "a refused request leaves the socket open for a server that starts later";
}

TEST(online_block, goes_to_host_order)
{
    struct conversion_case {
        int length;
        std::vector<int> expected; // for each byte, the byte of the source it comes from
    };
    // Each source byte holds its own index, so every output byte shows the position it came from.
    auto converted = [](int length) {
        std::vector<char> b(64);
        for (int i = 0; i < 64; i++)
            b[static_cast<size_t>(i)] = static_cast<char>(i);
        online_block_to_host(b.data(), length);
        return std::vector<int>(b.begin(), b.begin() + length);
    };
    const conversion_case cases[] = {
        // 16-bit swap before byte 8; the 32-bit words at 8-55 have their halves exchanged.
        {16, {1, 0, 3, 2, 5, 4, 7, 6, 10, 11, 8, 9, 14, 15, 12, 13}},
        // A block ending inside a 32-bit header word: that word is only swapped.
        {14, {1, 0, 3, 2, 5, 4, 7, 6, 10, 11, 8, 9, 13, 12}},
    };
    for (const conversion_case &c : cases)
        EXPECT_EQ(converted(c.length), c.expected) << c.length;
    std::vector<int> whole = converted(60);
    // Bytes 52-55 are the last 32-bit header word, with its halves exchanged; bytes 56-59 after
    // the header are 16-bit swapped again.
    EXPECT_EQ(std::vector<int>(whole.begin() + 52, whole.end()), (std::vector<int>{54, 55, 52, 53, 57, 56, 59, 58}));
}

TEST(poll_interval, takes_milliseconds_from_1_to_600000)
{
    struct sleep_case {
        const char *text;
        bool accepted;
        int ms;
    };
    // A refused text resets the interval to 100 rather than keeping the last accepted value: "0"
    // follows "977" and gives 100; nullptr is accepted as the default.
    const sleep_case cases[] = {{nullptr, true, 100}, {"50", true, 50},     {"977", true, 977},
                                {"0", false, 100},    {"-5", false, 100},   {"12ms", false, 100},
                                {"", false, 100},     {"600001", false, 100}};
    for (const sleep_case &c : cases) {
        EXPECT_EQ(set_sleep_time(c.text), c.accepted) << (c.text ? c.text : "(none)");
        EXPECT_EQ(num_sleep_msec, c.ms) << (c.text ? c.text : "(none)");
    }
}

TEST(poll_interval, waits_long_intervals_in_full)
{
    for (int ms : {50, 1000}) {
        auto start = clock_type::now();
        wait_poll_interval(ms);
        double waited = seconds_since(start);
        // The expected wait is ms × 1.024 milliseconds: 51.2 ms for 50 and 1.024 s for 1000, with
        // 2 ms of slack below and half a second above.
        EXPECT_GE(waited, ms * 1.024e-3 - 0.002) << ms;
        EXPECT_LT(waited, ms * 1.024e-3 + 0.5) << ms;
    }
}

TEST_F(net_reader, dev_read_polls_while_the_run_goes_on)
{
    scripted_server server;
    std::atomic<bool> answering{false}, answered{false};
    // The server answers once, the first request after the stopped run's read; the reader may
    // have sent several requests by then.
    server.start(1000, [&](int, const std::string &, const sockaddr_in &from) {
        // exchange makes the single answer atomic, so two requests seen close together cannot both
        // be answered.
        if (answering && !answered.exchange(true))
            server.socket.send_to(from, numbered_block(1, 64, 'p'));
    });
    open_to(server.socket.port());
    // A 10 ms poll interval keeps the loop of reads that return nothing short while the run is on.
    num_sleep_msec = 10;
    int offset = -1;
    input_run_state = 0;
    EXPECT_EQ(online_dev_read(1, buffer.data(), &offset, sortSpyRead, "Euroball"), 0)
        << "a stopped run ends at the first read without a block";
    answering = true;
    input_run_state = online_run_state;
    ASSERT_EQ(online_dev_read(1, buffer.data(), &offset, sortSpyRead, "Euroball"), 64);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(buffer[1], 'p') << "the block is in host order";
    // Resets the shared run state so it does not leak into later tests.
    input_run_state = 0;
}

} // namespace
