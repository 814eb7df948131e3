/*
 * Table-driven tests for the drive layer's pure functions. They cover parsing the virtual-drive
 * list, mapping a profile and disc status to a disc type and to medium details, drive capabilities
 * and base speeds, reading sense codes out of library messages, and building a failure report from
 * those messages. Each parameterised suite pairs a row struct with a TEST_P that feeds one
 * function the row's inputs and compares every field. The final lambda of each instantiation names
 * each case after the row's name field.
 */
#include "engine/drives/MediaTable.h"
#include "engine/drives/SenseTable.h"
#include "engine/drives/VirtualDrives.h"
#include "engine/drives/WriteFailure.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace Drives;

namespace {

// Every entry keeps its place; a left-out one (size 0 here) has its reason, so that the drives after it
// keep their letters.
struct VirtualRow
{
    // The test case's name, used by the naming lambda.
    const char *name;
    // The colon-separated list text handed to parseVirtualDrives.
    const char *value;
    // Expected path and size in bytes for each kept slot, in order; a size of 0 marks an entry
    // left out.
    std::vector<std::pair<QString, int64_t>> drives;
    // Expected number of problems reported for the whole list.
    int problems;
};

class VirtualDriveListTest : public ::testing::TestWithParam<VirtualRow>
{
};

TEST_P(VirtualDriveListTest, ParsesEntries)
{
    const VirtualRow &row = GetParam();
    const VirtualDriveList list = parseVirtualDrives(QString::fromUtf8(row.value));
    // ASSERT rather than EXPECT stops the test before the loop below could index past the parsed
    // drives.
    ASSERT_EQ(list.drives.size(), row.drives.size());
    for (size_t i = 0; i < row.drives.size(); ++i) {
        EXPECT_EQ(list.drives[i].path, row.drives[i].first);
        EXPECT_EQ(list.drives[i].size, row.drives[i].second);
        // This ties the two rules together: an entry carries a problem exactly when its expected
        // size is 0.
        EXPECT_EQ(list.drives[i].problem.isEmpty(), row.drives[i].second != 0) << i;
    }
    EXPECT_EQ(list.problems.size(), row.problems);
}

// The working directory is taken once at static initialisation. The relative-path row therefore
// expects paths resolved against the directory the test process started in.
const QString cwd = QDir::currentPath();

// The rows show several rules. A path without "=size" gets the default size shown. K, M and G
// steps by 1024 and lower case is accepted, so 3K gives 3072 and 2m gives 2097152. Empty entries
// vanish entirely, while bad sizes, a missing path, devices and folders keep their place with size
// 0 and one problem each. In the bad-sizes row, six problems leave /ok as the seventh drive.
INSTANTIATE_TEST_SUITE_P(
    Rows, VirtualDriveListTest,
    ::testing::Values(
        VirtualRow {"Unset", "", {}, 0},
        VirtualRow {"PlainPathGetsSingleLayerDvd", "/tmp/a.img", {{"/tmp/a.img", 4'700'372'992}}, 0},
        VirtualRow {"Bytes", "/tmp/a.img=1000", {{"/tmp/a.img", 1000}}, 0},
        VirtualRow {"SuffixesStepBy1024",
                    "/k=3K:/m=2m:/g=1G",
                    {{"/k", 3072}, {"/m", 2 * 1048576}, {"/g", 1073741824}},
                    0},
        VirtualRow {"EmptyEntriesSkipped", "::/a::/b:", {{"/a", 4'700'372'992}, {"/b", 4'700'372'992}}, 0},
        VirtualRow {"RelativePathMadeAbsolute", "rel.img=1K", {{cwd + "/rel.img", 1024}}, 0},
        VirtualRow {"BadSizesLeftOutInTheirPlaces",
                    "/a=:/b=12X:/c=0:/d=-5:/e=1.5G:/f=99999999999999999999G:/ok=1",
                    {{"/a", 0}, {"/b", 0}, {"/c", 0}, {"/d", 0}, {"/e", 0}, {"/f", 0}, {"/ok", 1}},
                    6},
        VirtualRow {"NoPath", "=5M:/ok=1", {{"", 0}, {"/ok", 1}}, 1},
        VirtualRow {"DevicesAndFoldersLeftOut",
                    "/dev/null:/tmp:/ok=1",
                    {{"/dev/null", 0}, {"/tmp", 0}, {"/ok", 1}},
                    2}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

struct MediumRow
{
    const char *name;
    // The medium's profile code; 0xffff stands for a plain file in these rows.
    int profile;
    DiscStatus status;
    // Expected code from discTypeFor for this profile and status.
    int discType;
};

class DiscTypeTableTest : public ::testing::TestWithParam<MediumRow>
{
};

TEST_P(DiscTypeTableTest, MapsProfileAndStatus)
{
    EXPECT_EQ(discTypeFor(GetParam().profile, GetParam().status), GetParam().discType);
}

// The rows show that Empty and Unknown statuses give 254 whatever the profile. Pressed discs,
// closed write-once media, 0x42 and unknown profiles also give 254, while rewritable media keep
// their code even when full. A plain file gives 9, as DVD-RAM and BD-RE do.
INSTANTIATE_TEST_SUITE_P(
    Rows, DiscTypeTableTest,
    ::testing::Values(MediumRow {"NoDisc", 0x00, DiscStatus::Empty, 254},
                      MediumRow {"EmptyStatusWinsOverProfile", 0x09, DiscStatus::Empty, 254},
                      MediumRow {"NotYetKnown", 0x09, DiscStatus::Unknown, 254},
                      MediumRow {"CdRom", 0x08, DiscStatus::Full, 254},
                      MediumRow {"BlankCdR", 0x09, DiscStatus::Blank, 255},
                      MediumRow {"AppendableCdR", 0x09, DiscStatus::Appendable, 255},
                      MediumRow {"ClosedCdR", 0x09, DiscStatus::Full, 254},
                      MediumRow {"FullCdRw", 0x0a, DiscStatus::Full, 253},
                      MediumRow {"BlankCdRw", 0x0a, DiscStatus::Blank, 253},
                      MediumRow {"DvdRom", 0x10, DiscStatus::Full, 254},
                      MediumRow {"BlankDvdR", 0x11, DiscStatus::Blank, 2},
                      MediumRow {"ClosedDvdR", 0x11, DiscStatus::Full, 254},
                      MediumRow {"DvdRDualLayer", 0x15, DiscStatus::Appendable, 2},
                      MediumRow {"DvdRam", 0x12, DiscStatus::Blank, 9},
                      MediumRow {"DvdRwOverwrite", 0x13, DiscStatus::Blank, 1},
                      MediumRow {"DvdRwSequentialFull", 0x14, DiscStatus::Full, 1},
                      MediumRow {"DvdPlusRw", 0x1a, DiscStatus::Blank, 3},
                      MediumRow {"DvdPlusR", 0x1b, DiscStatus::Blank, 4},
                      MediumRow {"ClosedDvdPlusRDualLayer", 0x2b, DiscStatus::Full, 254},
                      MediumRow {"BdRom", 0x40, DiscStatus::Full, 254},
                      MediumRow {"BlankBdR", 0x41, DiscStatus::Blank, 10},
                      MediumRow {"BdRRandomIsReadOnlyForLibburn", 0x42, DiscStatus::Blank, 254},
                      MediumRow {"BdRe", 0x43, DiscStatus::Full, 9},
                      MediumRow {"PlainFile", 0xffff, DiscStatus::Blank, 9},
                      MediumRow {"UnknownProfile", 0x50, DiscStatus::Blank, 254}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

struct KindRow
{
    const char *name;
    int profile;
    DiscStatus status;
    MediumDetails::State state;
    const char *kind;
    bool pressed;
};

class MediumDetailsTableTest : public ::testing::TestWithParam<KindRow>
{
};

TEST_P(MediumDetailsTableTest, NamesKindAndState)
{
    const MediumDetails details = mediumDetailsFor(GetParam().profile, GetParam().status);
    EXPECT_EQ(details.state, GetParam().state);
    EXPECT_EQ(details.kind, QString::fromLatin1(GetParam().kind));
    EXPECT_EQ(details.pressed, GetParam().pressed);
    // Every row expects virtualDisc to be true only for the plain-file profile 0xffff.
    EXPECT_EQ(details.virtualDisc, GetParam().profile == 0xffff);
}

using S = MediumDetails::State;
// An empty tray has no kind even when a stale profile is reported. Unknown and Unsuitable statuses
// give Unreadable, and an unknown profile keeps the state from its status but has no kind. Profile
// 0x42 is named BD-R and counts as Blank here, even though discTypeFor maps it to 254.
INSTANTIATE_TEST_SUITE_P(
    Rows, MediumDetailsTableTest,
    ::testing::Values(
        KindRow {"EmptyTrayHasNoKindEvenWithAStaleProfile", 0x10, DiscStatus::Empty, S::NoDisc, "", false},
        KindRow {"PressedCd", 0x08, DiscStatus::Full, S::Closed, "CD-ROM", true},
        KindRow {"PressedDvd", 0x10, DiscStatus::Full, S::Closed, "DVD-ROM", true},
        KindRow {"PressedBd", 0x40, DiscStatus::Full, S::Closed, "BD-ROM", true},
        KindRow {"BlankCdR", 0x09, DiscStatus::Blank, S::Blank, "CD-R", false},
        KindRow {"ClosedCdR", 0x09, DiscStatus::Full, S::Closed, "CD-R", false},
        KindRow {"AppendableDvdPlusRDualLayer", 0x2b, DiscStatus::Appendable, S::Appendable, "DVD+R DL",
                 false},
        KindRow {"DvdRwRestrictedOverwrite", 0x13, DiscStatus::Blank, S::Blank, "DVD-RW", false},
        KindRow {"BdRRandomRecording", 0x42, DiscStatus::Blank, S::Blank, "BD-R", false},
        KindRow {"BdRe", 0x43, DiscStatus::Full, S::Closed, "BD-RE", false},
        KindRow {"StatusNotYetKnown", 0x08, DiscStatus::Unknown, S::Unreadable, "CD-ROM", true},
        KindRow {"UnsuitableDisc", 0x00, DiscStatus::Unsuitable, S::Unreadable, "", false},
        KindRow {"UnknownProfileKeepsItsState", 0x50, DiscStatus::Full, S::Closed, "", false},
        KindRow {"PlainFileIsVirtual", 0xffff, DiscStatus::Blank, S::Blank, "", false}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST(CapabilityTable, FollowsTheDriveProfiles)
{
    const std::vector<int> cdWriter {0x08, 0x09, 0x0a};
    const std::vector<int> dvdWriter {0x09, 0x0a, 0x11, 0x13, 0x14, 0x1a, 0x1b};
    const std::vector<int> ramWriter {0x12};
    const std::vector<int> plainFile {0xffff};
    // A capability holds when any of the drive's profiles supports it. Code 7 holds for the CD
    // list but not for a plain file, while 39 holds for the RAM profile and a plain file but not
    // for the DVD list.
    EXPECT_TRUE(driveHasCapability(7, cdWriter));
    EXPECT_FALSE(driveHasCapability(10, cdWriter));
    EXPECT_FALSE(driveHasCapability(37, cdWriter));
    EXPECT_TRUE(driveHasCapability(10, dvdWriter));
    EXPECT_TRUE(driveHasCapability(37, dvdWriter));
    EXPECT_FALSE(driveHasCapability(39, dvdWriter));
    EXPECT_TRUE(driveHasCapability(39, ramWriter));
    EXPECT_TRUE(driveHasCapability(39, plainFile));
    EXPECT_FALSE(driveHasCapability(7, plainFile));
    EXPECT_FALSE(driveHasCapability(8, dvdWriter)); // codes outside the table answer false
}

TEST(CapabilityTable, BaseSpeedsByMediumClass)
{
    // The profiles are taken from the medium rows above: 0x09 is CD-R, 0x1a is DVD+RW and 0x43 is
    // BD-RE, one per class.
    EXPECT_EQ(baseSpeedFor(0x09), 176);
    EXPECT_EQ(baseSpeedFor(0x1a), 1385);
    EXPECT_EQ(baseSpeedFor(0x43), 4495);
}

struct SenseRow
{
    const char *name;
    const char *message;
    // Expected sense key, ASC and ASCQ parsed from the message.
    int key, asc, ascq;
    // Expected code from driveErrorFor for that sense.
    int driveError;
};

class SenseTableTest : public ::testing::TestWithParam<SenseRow>
{
};

TEST_P(SenseTableTest, ParsesAndMaps)
{
    // The triple is read either from a bracketed "[k aa qq]" of hex digits anywhere in the text or
    // from the older "key= asc=h ascq=h" form.
    const std::optional<Sense> sense = parseSense(QString::fromUtf8(GetParam().message));
    ASSERT_TRUE(sense.has_value());
    EXPECT_EQ(sense->key, GetParam().key);
    EXPECT_EQ(sense->asc, GetParam().asc);
    EXPECT_EQ(sense->ascq, GetParam().ascq);
    // The mapping goes by the codes and not the text. The two rows with the same "becoming ready"
    // text but ASCQ 04 and 01 map to different errors.
    EXPECT_EQ(driveErrorFor(*sense), GetParam().driveError);
}

// Message texts as libburn writes them.
INSTANTIATE_TEST_SUITE_P(
    Rows, SenseTableTest,
    ::testing::Values(
        SenseRow {"MediumNotPresent",
                  "SCSI error condition on command 51h READ DISC INFORMATION: [2 3A 01]  Medium not present, "
                  "tray closed",
                  2, 0x3a, 1, 1033},
        SenseRow {"LbaOutOfRange", "SCSI error on write(16,16): [5 21 00] Illegal request. Lba out of range.",
                  5, 0x21, 0, 1021},
        SenseRow {"InvalidAddressForWrite", "SCSI error on write(0,16): [5 21 02]  Invalid address", 5, 0x21,
                  2, 1021},
        SenseRow {"WriteError", "SCSI error on write(16976,16): [3 0C 00] Write error", 3, 0x0c, 0, 1005},
        SenseRow {"LossOfStreamingIsUnderrun",
                  "SCSI error on write(32,16): [3 0C 09]  Write error, loss of streaming", 3, 0x0c, 9, 1008},
        SenseRow {"BusReset",
                  "SCSI error condition on command 2Ah WRITE(10): [6 29 00]  Power on, reset, or bus device "
                  "reset occured",
                  6, 0x29, 0, 1026},
        SenseRow {"PowerCalibrationAreaError",
                  "SCSI error condition on command 54h SEND OPC INFORMATION: [3 73 03]", 3, 0x73, 3, 1047},
        SenseRow {"PmaFull", "[5 73 05] Program memory area is full", 5, 0x73, 5, 1050},
        SenseRow {"FormatInProgress", "[2 04 04] Logical unit is in the process of becoming ready", 2, 4, 4,
                  1055},
        SenseRow {"NotReady", "[2 04 01] Logical unit is in the process of becoming ready", 2, 4, 1, 1002},
        SenseRow {"IncompatibleFormatForWriting", "[5 30 05] Cannot write medium, incompatible format", 5,
                  0x30, 5, 1032},
        SenseRow {"SessionFixationLeadOut", "[3 72 02] Session fixation error", 3, 0x72, 2, 1044},
        SenseRow {"OlderKeyEqualsForm", "SCSI error on write(-150,32): key=5 asc=30h ascq=05h", 5, 0x30, 5,
                  1032},
        SenseRow {"NoSenseAtAll", "[0 00 00]  (No error reported by SCSI transaction)", 0, 0, 0, 1000},
        SenseRow {"AbortedCommand", "[B 47 00] Aborted", 0xb, 0x47, 0, 1019},
        SenseRow {"UnknownHardwareFault", "[4 99 01] Failure", 4, 0x99, 1, 1034},
        SenseRow {"NothingFitsIsUnknown", "[5 55 01] Failure. See mmc3r10g.pdf: Sense Key 5 ASC 55 ASCQ 01",
                  5, 0x55, 1, 1051}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST(SenseTable, TextWithoutSenseHasNone)
{
    // A bracketed single number such as "[1]" is not a sense triple, so no sense is returned.
    EXPECT_FALSE(
        parseSense(QStringLiteral("Cannot write desired amount of 32768 bytes. write(2) returned -1.")));
    EXPECT_FALSE(parseSense(QStringLiteral("Track [1] done")));
}

TEST(SenseTable, SenseInfoIsTwoDigitHex)
{
    // Each field is printed as two upper-case hex digits joined by slashes, so {0xb, 0xaf, 0xff}
    // gives "0B/AF/FF".
    EXPECT_EQ((Sense {5, 0x21, 2}).text(), QStringLiteral("05/21/02"));
    EXPECT_EQ((Sense {0xb, 0xaf, 0xff}).text(), QStringLiteral("0B/AF/FF"));
}

// Builds a library message in LibraryMessage's field order. The error number defaults to 0 and the
// code to the one every test here shares.
LibraryMessage message(const char *severity, const char *text, int osErrno = 0, int code = 0x20148)
{
    return LibraryMessage {code, QString::fromLatin1(severity), osErrno, QString::fromLatin1(text)};
}

TEST(FailureReport, ImageReadFailureIsWriteErrorOne)
{
    // An explicit reason in the second argument gives writeError 1 and becomes errorInfo
    // unchanged, even though a SORRY message is present.
    const WriteErrorReport report =
        reportFailure({message("SORRY", "Premature end of input")},
                      QStringLiteral("Cannot read the image file /x.iso: Input/output error"));
    EXPECT_EQ(report.writeError, 1);
    EXPECT_EQ(report.errorInfo, QStringLiteral("Cannot read the image file /x.iso: Input/output error"));
}

TEST(FailureReport, SenseFromDebugMessageAndReasonFromTheMostSevere)
{
    const std::vector<LibraryMessage> messages {
        message("DEBUG", "SCSI error condition on command 2Ah WRITE(10): [5 21 02]  Invalid address"),
        message("FATAL", "SCSI error on write(0,16): [5 21 02]  Invalid address"),
        message("NOTE", "Drive released"),
        message("FATAL", "Burn run failed"),
    };
    // A sense found in any message gives writeError 3 with its drive error and text. Of the two
    // FATAL messages, index 1 is the one used, not the later one at index 3.
    const WriteErrorReport report = reportFailure(messages, {});
    EXPECT_EQ(report.writeError, 3);
    EXPECT_EQ(report.driveError, 1021);
    EXPECT_EQ(report.senseInfo, QStringLiteral("05/21/02"));
    EXPECT_EQ(report.errorInfo, QStringLiteral("SCSI error on write(0,16): [5 21 02]  Invalid address"));
    EXPECT_EQ(report.usedMessage, 1);
}

TEST(FailureReport, NoSenseIsWriteErrorTwoWithTheSystemReason)
{
    // The SORRY message carries error number 28, and the report appends that number's system text
    // in parentheses to the message.
    const WriteErrorReport report = reportFailure(
        {message("DEBUG", "Allocating buffer via mmap()"),
         message("SORRY", "Cannot write desired amount of 32768 bytes. write(2) returned -1.", 28)},
        {});
    EXPECT_EQ(report.writeError, 2);
    EXPECT_EQ(
        report.errorInfo,
        QStringLiteral(
            "Cannot write desired amount of 32768 bytes. write(2) returned -1. (No space left on device)"));
    EXPECT_TRUE(report.senseInfo.isEmpty());
}

TEST(FailureReport, WithoutAnErrorTheMostSevereMessageExplains)
{
    // With no error-level message, the WARNING outranks both NOTEs, so message 1 becomes the
    // reason.
    const WriteErrorReport report =
        reportFailure({message("NOTE", "Drive examined"), message("WARNING", "Medium may be unreliable"),
                       message("NOTE", "Done")},
                      {});
    EXPECT_EQ(report.writeError, 2);
    EXPECT_EQ(report.errorInfo, QStringLiteral("Medium may be unreliable"));
    EXPECT_EQ(report.usedMessage, 1);
}

TEST(FailureReport, NoMessagesStillExplains)
{
    // Even with no messages and no reason, the report falls back to writeError 2 with some
    // non-empty explanation.
    const WriteErrorReport report = reportFailure({}, {});
    EXPECT_EQ(report.writeError, 2);
    EXPECT_FALSE(report.errorInfo.isEmpty());
}

} // namespace
