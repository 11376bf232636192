// The library's volume level on tape images: labelling, mounting and its errors, the Fortran
// twins and the verbose messages.
#include <gtest/gtest.h>

#include <cerrno>

#include "atl_stream.h"
#include "tape_fixture.h"

using namespace tape_fixture;

namespace {

TEST(AtlLabel, WritesVol1AndTwoTapeMarks)
{
    stream_guard g;
    std::string path = use_new_image("label");
    // A lower-case volume name is written upper-cased.
    ASSERT_EQ(atllabel(1, "runa", "tst"), 0);
    std::vector<std::string> r = records_of(path);
    ASSERT_EQ(r.size(), 3u);
    // The name is blank-padded to 6 characters after VOL1, and the next 26 bytes are blank.
    EXPECT_EQ(r[0].substr(0, 11), "VOL1RUNA   ");
    EXPECT_EQ(r[0].substr(11, 26), std::string(26, ' '));
    EXPECT_EQ(r[0][79], '3');
    EXPECT_NE(r[0][37], ' ') << "the owner field holds the login name";
    EXPECT_EQ(r[1], "|");
    EXPECT_EQ(r[2], "|");
}

TEST(AtlLabel, NamesAndStreams)
{
    stream_guard g;
    std::string path = use_new_image("label_names");
    EXPECT_EQ(atllabel(1, "", "tst"), 0);
    EXPECT_EQ(records_of(path)[0].substr(0, 10), "VOL1DATA  ");
    // An empty name labels the volume DATA; a name of 7 characters is too long and gives -25.
    EXPECT_EQ(atllabel(1, "TOOLONG", "tst"), -25);
    // Only stream numbers in range are accepted: both 5 and 0 give -81.
    EXPECT_EQ(atllabel(5, "RUNA", "tst"), -81);
    EXPECT_EQ(atllabel(0, "RUNA", "tst"), -81);
    unsetenv("TARVIK_TAPE_NOWHERE");
    // With TARVIK_TAPE_NOWHERE unset, a device path that does not exist gives -27.
    EXPECT_EQ(atllabel(1, "RUNA", "/dev/rmt/nowhere"), -27);
}

struct mount_case {
    const char *name;
    bytes image;
    const char *volume;
    int mode;
    int stream;
    int answer;
};

TEST(AtlMount, AnswersAndErrors)
{
    std::string hdr1_only = hdr1("HDR1", "FIRST");
    // A wrong volume gives -4, a name of 7 characters -6, mode 2 -1 and stream 5 -81. An empty
    // tape or a first block that is a mark gives -7, and a first block that is not a readable
    // 80-byte label gives -5. An image that begins with HDR1 and no VOL1 is accepted under the
    // name asked for.
    const mount_case cases[] = {
        {"same name", image_of({record(vol1("RUNA")), mark(), mark()}), "RUNA", 0, 1, 0},
        {"case is ignored", image_of({record(vol1("RUNA")), mark(), mark()}), "runa", 0, 1, 0},
        {"write mode", image_of({record(vol1("RUNA")), mark(), mark()}), "RUNA", 1, 1, 0},
        {"wrong tape", image_of({record(vol1("RUNA")), mark(), mark()}), "RUNB", 0, 1, -4},
        {"name too long", image_of({record(vol1("RUNA"))}), "RUNAAAA", 0, 1, -6},
        {"unknown mode", image_of({record(vol1("RUNA"))}), "RUNA", 2, 1, -1},
        {"stream 5", image_of({record(vol1("RUNA"))}), "RUNA", 0, 5, -81},
        {"empty tape", {}, "RUNA", 0, 1, -7},
        {"first block a mark", image_of({mark(), mark()}), "RUNA", 0, 1, -7},
        {"first block not 80 bytes", image_of({record("VOL1RUNA")}), "RUNA", 0, 1, -5},
        {"no label in 9 blocks", image_of({record(std::string(80, 'x')), record(std::string(80, 'x'))}), "RUNA", 0,
         1, -5},
        {"HDR1 gives the name", image_of({record(hdr1_only), record(hdr2("HDR2", 'F', 2048, 2048)), mark()}),
         "RUNA", 0, 1, 0},
        {"cut first record", bytes{80, 0, 0, 0, 'V', 'O'}, "RUNA", 0, 1, -5},
    };
    for (const mount_case &c : cases) {
        stream_guard g;
        // Each case gets its own guard and a fresh image under the same name.
        use_image("mount", c.image);
        EXPECT_EQ(atlmount(c.stream, c.volume, "tst", c.mode), c.answer) << c.name;
    }
}

TEST(AtlMount, FailedMountLeavesNoDevice)
{
    stream_guard g;
    use_image("mount_fail", image_of({record(vol1("RUNA")), mark(), mark()}));
    // The mount fails on the wrong name, so the stream is left with no volume and the open below
    // gives -10.
    ASSERT_EQ(atlmount(1, "RUNB", "tst", 0), -4);
    int blen = 0, rlen = 0;
    EXPECT_EQ(atlopen(1, "X", 0, &blen, &rlen, 0, nullptr), -10);
    EXPECT_EQ(atlmount(1, "RUNA", "tst", 0), 0) << "the device was closed, so it can be opened again";
}

TEST(AtlMount, AMissingDriveIsAnOpenError)
{
    stream_guard g;
    unsetenv("TARVIK_TAPE_NOWHERE");
    // A device that cannot be opened gives -2.
    EXPECT_EQ(atlmount(1, "RUNA", "/dev/nowhere", 0), -2);
}

TEST(AtlMount, HeaderWithoutVolumeLabelIsReadAgainByOpen)
{
    stream_guard g;
    bytes image = file_of("FIRST", 'F', 2048, 2048, {std::string(2048, 'a')});
    use_image("hdr1_first", image);
    // The image starts at HDR1 with no VOL1, and the mount reads that header.
    ASSERT_EQ(atlmount(1, "RUNA", "tst", 0), 0);
    int blen = 0, rlen = 0;
    // The open still finds FIRST, so the header the mount read is read again here; the block
    // length from HDR2, 2048, is written back through blen.
    EXPECT_EQ(atlopen(1, "FIRST", 0, &blen, &rlen, 0, nullptr), 0);
    EXPECT_EQ(blen, 2048);
}

TEST(AtlDismount, UnloadsAndAddsATapeMark)
{
    stream_guard g;
    std::string path = use_image("dismount", image_of({record(vol1("RUNA"))}));
    ASSERT_EQ(atlmount(1, "RUNA", "tst", 1), 0);
    // The mount was for writing, and this dismount leaves one mark after the label.
    EXPECT_EQ(atldismount(1, 1, 1), 0);
    // The mark is written where the drive stood: after the label.
    EXPECT_EQ(records_of(path), (std::vector<std::string>{vol1("RUNA"), "|"}));
    // Stream 9 is out of range and gives -81.
    EXPECT_EQ(atldismount(9, 0, 0), -81);
}

TEST(AtlVerbose, MessagesOnlyWhenVerbose)
{
    stream_guard g;
    use_image("verbose", image_of({record(vol1("RUNA")), mark(), mark()}));
    testing::internal::CaptureStderr();
    ASSERT_EQ(atlmount(1, "RUNA", "tst", 0), 0);
    atldismount(1, 0, 0);
    // Nothing goes to stderr on a mount or dismount while verbose is off.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // atlverbose answers with the level it was given.
    EXPECT_EQ(atlverbose(1, 3), 3);
    testing::internal::CaptureStderr();
    ASSERT_EQ(atlmount(1, "RUNA", "tst", 0), 0);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("attempting to open volume RUNA on device tst for reading...\n"), std::string::npos) << said;
    // The name appears padded to 6 in this message but not in the one before.
    EXPECT_NE(said.find("volume RUNA   mounted on tst\n"), std::string::npos) << said;
}

TEST(AtlMount, WrongVolumeIsAlwaysReported)
{
    stream_guard g;
    use_image("wrong_msg", image_of({record(vol1("RUNA")), mark(), mark()}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(atlmount(1, "RUNB", "tst", 0), -4);
    // The wrong-volume message goes out with verbose off: the found name, then the name asked for,
    // each padded to 6.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "atlmount: tst wrong volume <RUNA  > (RUNB  )\n");
}

TEST(AtlDevice, NamesAreReducedBeforeOpening)
{
    const std::pair<const char *, const char *> cases[] = {
        {"/dev/nst0", "st0"}, {"/dev/st0", "st0"},       {"/dev/rst0", "st0"}, {"/dev/nrst0", "st0"},
        {"/dev/rmt/0", "0"},  {"/DEV/NST1", "ST1"},      {"st0", "st0"},       {"", ""},
    };
    // The /dev/ part and any r, n or nr before st are taken away, as is rmt/; letter case is kept.
    for (auto [given, reduced] : cases)
        EXPECT_STREQ(atl_reduce_device(given), reduced) << given;
    char path[64];
    // A bare stN name goes back under /dev/ with n before it, and a bare number under /dev/rmt/;
    // an empty name becomes /dev/rmt/0.
    tape_drive_path("st0", path, sizeof path);
    EXPECT_STREQ(path, "/dev/nst0");
    tape_drive_path("0", path, sizeof path);
    EXPECT_STREQ(path, "/dev/rmt/0");
    tape_drive_path("", path, sizeof path);
    EXPECT_STREQ(path, "/dev/rmt/0");
}

TEST(AtlFortran, TwinsTakeAddressesAndBlankPaddedNames)
{
    stream_guard g;
    std::string path = use_new_image("fortran");
    int stream = 1, mode = 1, zero = 0, blen = 2048, rlen = 0;
    char volume[8] = {'R', 'U', 'N', 'A', ' ', ' ', ' ', ' '};
    char device[10] = {'t', 's', 't', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    // The Fortran twins take each number by address and each text with its length at the end, and
    // they drop the blanks that pad it.
    ASSERT_EQ(atllabel_(&stream, volume, device, sizeof volume, sizeof device), 0);
    ASSERT_EQ(atlmount_(&stream, volume, device, &mode, sizeof volume, sizeof device), 0);
    char name[12] = {'R', 'U', 'N', '7', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    ASSERT_EQ(atlopen_(&stream, name, &mode, &blen, &rlen, &zero, sizeof name), 0);
    // Only the first byte is 'x'; the rest of the 2048 bytes are zero.
    char data[2048] = {'x'};
    EXPECT_EQ(atlwrite_(&stream, data, &blen), 2048);
    char result[20];
    atlgetfilename_(result, sizeof result, &stream);
    // The name comes back blank-padded to the whole 20-byte buffer, with no terminating zero.
    EXPECT_EQ(std::string(result, sizeof result), "RUN7                ");
    EXPECT_EQ(atlclose_(&stream, &mode, &zero), 0);
    int level = 2;
    EXPECT_EQ(atlverbose_(&stream, &level), 2);
    EXPECT_EQ(atldismount_(&stream, &mode, &zero), 0);
    std::vector<std::string> r = records_of(path);
    ASSERT_GE(r.size(), 3u);
    EXPECT_EQ(r[1].substr(0, 8), "HDR1RUN7");
    int code = -7;
    // atlperror_ answers -1 when given code -7.
    EXPECT_EQ(atlperror_(&code), -1);
}

} // namespace
