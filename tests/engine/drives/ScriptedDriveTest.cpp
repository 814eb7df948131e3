// The engine's drive logic on scripted drives: media, drive errors and hardware states.
#include <cstdint>
#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include "EngineEvents.h"
#include "ScriptedDriveLayer.h"
#include "TestSupport.h"
#include "base/DebugLog.h"
#include "engine/TDVDWriterPro2.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using Drives::DiscStatus;

namespace {

// Fixture over three scripted drives and a ten-block image. SetUp only builds the scripts, and
// nothing reaches an engine until start(). A test can therefore change a script before the scan
// (canAcquire, freeBytes, progressSteps) or after it: the tests change m_writer's medium after
// selection and expect DiscType to follow.
class ScriptedDriveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // This variable is cleared before any engine exists, so every test scans with the same
        // environment whatever the shell set.
        qunsetenv("KESTRANE_VIRTUAL_DRIVES");
        m_layer = std::make_shared<LayerScript>();
        // D reads only, E writes CD and DVD (it holds a blank DVD-R), F is a DVD writer without a disc.
        m_reader = scriptedDrive(QStringLiteral("/dev/sr0"), false, 0x10, DiscStatus::Full, {0x08, 0x10});
        m_writer = scriptedDrive(QStringLiteral("/dev/sr1"), true, 0x11, DiscStatus::Blank,
                                 {0x09, 0x0a, 0x11, 0x13, 0x14, 0x1a, 0x1b});
        m_empty = scriptedDrive(QStringLiteral("/dev/sr2"), true, 0, DiscStatus::Empty, {0x09, 0x0a, 0x11});
        m_layer->drives = {m_reader, m_writer, m_empty};
        m_iso = m_dir.filePath(QStringLiteral("image.iso"));
        // 10 blocks of 2048 bytes make 20480 bytes; the totals in the expected progress and stage
        // texts come from this size.
        TestSupport::writeAll(m_iso, QByteArray(10 * 2048, 'i'));
    }
    // The engine goes first, while its drive layer is still installed; then the installed layer is
    // cleared, so no later test sees this one's scripts.
    void TearDown() override
    {
        m_engine.reset();
        TDVDWriterPro2::setDriveLayer(nullptr);
    }

    // Each call installs a fresh layer over the same scripts plus a new engine and event recorder.
    // One test can therefore start several times, as the rows of StagesOfABurnAndOfAnErase do.
    void start(TDVDWriterPro2::Instance instance = TDVDWriterPro2::Instance::DVDWriterPro)
    {
        TDVDWriterPro2::setDriveLayer(std::make_unique<ScriptedDriveLayer>(m_layer));
        m_engine = std::make_unique<TDVDWriterPro2>(instance);
        m_events = std::make_unique<EngineEvents>(*m_engine);
        // The scan must find all three scripted drives, with index 1 being /dev/sr1, which the
        // letter and product checks rely on.
        ASSERT_TRUE(m_engine->InitializeDrives(0));
        ASSERT_EQ(m_engine->DriveCount(), 3);
    }

    QTemporaryDir m_dir;
    QString m_iso;
    std::shared_ptr<LayerScript> m_layer;
    std::shared_ptr<DriveScript> m_reader, m_writer, m_empty;
    std::unique_ptr<TDVDWriterPro2> m_engine;
    std::unique_ptr<EngineEvents> m_events;
};

// Letters are handed out by index from D, so F is the third drive; the scan ends with every drive
// released.
TEST_F(ScriptedDriveTest, ListsDrivesAndKeepsNoneOpenAfterTheScan)
{
    start();
    EXPECT_EQ(m_engine->DriveLetter(0), QStringLiteral("D"));
    EXPECT_EQ(m_engine->DriveLetter(2), QStringLiteral("F"));
    EXPECT_EQ(m_engine->DriveProduct(1), QStringLiteral("Model /dev/sr1"));
    EXPECT_FALSE(m_engine->IsWriter(0));
    EXPECT_TRUE(m_engine->IsWriter(1));
    for (const auto &drive : m_layer->drives)
        EXPECT_FALSE(drive->acquired);
}

// SelectDrive opens only that drive. 11080 is 8 × 1385 KB/s, the same factor the burn test sees
// for SetWriteSpeed(8). The free blocks are the blank DVD-R's 4,700,372,992 bytes over 2048, which
// is 2,295,104.
TEST_F(ScriptedDriveTest, MediumAndCapabilitiesOfTheCurrentDrive)
{
    start();
    ASSERT_TRUE(m_engine->SelectDrive(1));
    EXPECT_TRUE(m_writer->acquired);
    EXPECT_FALSE(m_reader->acquired) << "only the selected drive is opened";
    EXPECT_EQ(m_engine->DiscType(), 2);
    EXPECT_TRUE(m_engine->HasCapability(7));
    EXPECT_TRUE(m_engine->HasCapability(10));
    EXPECT_TRUE(m_engine->HasCapability(37));
    EXPECT_FALSE(m_engine->HasCapability(39));
    EXPECT_EQ(m_engine->MaxWriteSpeed(), 11080);
    EXPECT_EQ(m_engine->FreeBlocks(), 4'700'372'992 / 2048);

    // The medium is read anew on each query. The same drive now answers 253 for a written CD-RW,
    // and the empty drive answers 254. A burn there is refused before any write request is made.
    m_writer->medium.profile = 0x0a; // the user put in a written CD-RW
    m_writer->medium.status = DiscStatus::Full;
    EXPECT_EQ(m_engine->DiscType(), 253);
    ASSERT_TRUE(m_engine->SelectDrive(2));
    EXPECT_EQ(m_engine->DiscType(), 254);
    EXPECT_FALSE(m_engine->BurnImageFile(m_iso)) << "no disc";
    EXPECT_TRUE(m_empty->writes.empty());
}

// Each setter maps onto one field of the request. Test write becomes simulate,
// setCloseSession(false) becomes closeDisc false, write type 1 becomes session at once, the burn
// flag becomes underrun protection, and speed 8 becomes 8 × 1385 KB/s. Progress is counted in
// blocks, so the 20480-byte image is 10.
TEST_F(ScriptedDriveTest, BurnCarriesTheEngineProperties)
{
    start();
    ASSERT_TRUE(m_engine->SelectDrive(1));
    m_engine->SetWriteSpeed(8);
    m_engine->setTestWrite(true);
    m_engine->setCloseSession(false);
    m_engine->setWriteType(1);
    m_engine->SetBurnFlag(true);
    ASSERT_TRUE(m_engine->BurnImageFile(m_iso));
    ASSERT_TRUE(m_events->waitForEnd(5000));
    ASSERT_EQ(m_writer->writes.size(), 1u);
    const Drives::WriteRequest &request = m_writer->writes[0];
    EXPECT_EQ(request.imageBytes, 10 * 2048);
    EXPECT_TRUE(request.simulate);
    EXPECT_FALSE(request.closeDisc);
    EXPECT_TRUE(request.sessionAtOnce);
    EXPECT_TRUE(request.underrunProtection);
    EXPECT_EQ(request.speedKBs, 8 * 1385);
    EXPECT_EQ(m_events->kinds, QStringList {QStringLiteral("complete")});
    // The script's sector counts go past the image: progress is held to the total and never falls.
    ASSERT_EQ(m_events->progress.size(), 3u);
    EXPECT_EQ(m_events->progress[0].written, 10);
    EXPECT_EQ(m_events->progress.back().written, 10);
}

// Refusals come before any job starts: an image of 10 blocks on 5 free, a missing or empty file,
// and a start the script fails. Once one burn runs, a second is refused, also through another
// engine instance, and so is an erase.
TEST_F(ScriptedDriveTest, RefusesWhatCannotStart)
{
    m_writer->medium.freeBytes = 5 * 2048;
    start();
    ASSERT_TRUE(m_engine->SelectDrive(1));
    EXPECT_FALSE(m_engine->BurnImageFile(m_iso)) << "larger than the free space";
    m_writer->medium.freeBytes = 4'700'372'992;
    EXPECT_FALSE(m_engine->BurnImageFile(m_dir.filePath(QStringLiteral("missing.iso"))));
    TestSupport::writeAll(m_dir.filePath(QStringLiteral("empty.iso")), {});
    EXPECT_FALSE(m_engine->BurnImageFile(m_dir.filePath(QStringLiteral("empty.iso"))));
    m_writer->startSucceeds = false;
    EXPECT_FALSE(m_engine->BurnImageFile(m_iso));
    m_writer->startSucceeds = true;

    ASSERT_TRUE(m_engine->BurnImageFile(m_iso));
    EXPECT_FALSE(m_engine->BurnImageFile(m_iso)) << "one burn at a time";
    TDVDWriterPro2 other(TDVDWriterPro2::Instance::DVDWriterPro1);
    EXPECT_FALSE(other.BurnImageFile(m_iso)) << "the drive is busy for every instance";
    EXPECT_FALSE(other.EraseDisc(true));
    ASSERT_TRUE(m_events->waitForEnd(5000));
    EXPECT_EQ(m_writer->writes.size(), 2u);
    // The predicate never holds, so this only waits 300 ms, long enough for a stray second end
    // event to be counted.
    TestSupport::waitFor([] { return false; }, 300);
    EXPECT_EQ(m_events->endings(), 1) << "exactly one end event per burn";
}

// canAcquire false makes selecting the writer fail, and index 7 is beyond the three drives.
// Afterwards no disc is reported, and neither burn nor erase reaches any of the three scripts.
TEST_F(ScriptedDriveTest, AFailedSelectionWritesNowhere)
{
    m_writer->canAcquire = false; // removed between scan and use
    start();
    EXPECT_FALSE(m_engine->SelectDrive(1));
    EXPECT_FALSE(m_engine->SelectDrive(7));
    EXPECT_EQ(m_engine->DiscType(), 254);
    EXPECT_FALSE(m_engine->BurnImageFile(m_iso));
    EXPECT_FALSE(m_engine->EraseDisc(true));
    for (const auto &drive : m_layer->drives)
        EXPECT_TRUE(drive->writes.empty() && drive->erases.empty());
}

// There is no SelectDrive call, so queries and the erase go to the first drive that writes, index
// 1. That is why DiscType sees the written CD-RW and the reader records no erase. EraseDisc(false)
// is recorded as false.
TEST_F(ScriptedDriveTest, WithoutSelectionTheFirstWriterIsUsed)
{
    m_writer->medium.profile = 0x0a;
    m_writer->medium.status = DiscStatus::Full;
    start(TDVDWriterPro2::Instance::DVDWriterPro1);
    EXPECT_EQ(m_engine->DiscType(), 253);
    EXPECT_TRUE(m_engine->HasCapability(7));
    ASSERT_TRUE(m_engine->EraseDisc(false));
    EXPECT_TRUE(m_events->kinds.isEmpty()) << "the erase events come after the call";
    ASSERT_TRUE(m_events->waitForEnd(5000));
    EXPECT_EQ(m_events->kinds, (QStringList {QStringLiteral("eraseStart"), QStringLiteral("eraseComplete")}));
    EXPECT_EQ(m_writer->erases, std::vector<bool> {false});
    EXPECT_TRUE(m_reader->erases.empty());
}

// What a running job is doing, from the drive's counts and state: in bytes for a burn, in the library's
// steps for an erase, whose total only the library knows.
TEST_F(ScriptedDriveTest, StagesOfABurnAndOfAnErase)
{
    // One scripted job. steps are the drive's counts at each progress report, in blocks for a burn
    // and in library steps for an erase. of is the library's erase total, 0 for none. closingFrom
    // is the report from which the library says it is closing, size_t(-1) for never.
    struct Row
    {
        const char *name;
        bool erase;
        std::vector<int64_t> steps;
        int64_t of;
        size_t closingFrom;
        QStringList stages;
    };
    // Traced: the first burn reports 0, 4, 9 and 9 blocks, giving 0, 8192 and 18432 bytes of
    // 20480; the last is Closing since closingFrom is 3. The second reaches 10 blocks, 20480
    // bytes, and closes on the count alone. The erase with a total shows 100 again for the step of
    // 50, so it never falls back, and without a total it shows 0/0.
    const Row rows[] = {
        {"burn",
         false,
         {0, 4, 9, 9},
         0,
         3,
         {QStringLiteral("Preparing 0/20480"), QStringLiteral("Writing 8192/20480"),
          QStringLiteral("Writing 18432/20480"), QStringLiteral("Closing 18432/20480")}},
        // The drive's count reaching the image's end is closing, whatever the library's state says.
        {"burn_whose_count_reaches_the_end",
         false,
         {5, 10},
         0,
         size_t(-1),
         {QStringLiteral("Writing 10240/20480"), QStringLiteral("Closing 20480/20480")}},
        {"erase_with_a_total",
         true,
         {100, 50, 300},
         400,
         size_t(-1),
         {QStringLiteral("Erasing 100/400"), QStringLiteral("Erasing 100/400"),
          QStringLiteral("Erasing 300/400")}},
        {"erase_without_one", true, {100}, 0, size_t(-1), {QStringLiteral("Erasing 0/0")}},
    };
    for (const Row &row : rows) {
        // SCOPED_TRACE names the failing row; each row starts a new engine and recorder, so events
        // and stages begin empty.
        SCOPED_TRACE(row.name);
        m_writer->progressSteps = row.steps;
        m_writer->progressOf = row.of;
        m_writer->closingFrom = row.closingFrom;
        start(row.erase ? TDVDWriterPro2::Instance::DVDWriterPro1 : TDVDWriterPro2::Instance::DVDWriterPro);
        ASSERT_TRUE(m_engine->SelectDrive(1));
        ASSERT_TRUE(row.erase ? m_engine->EraseDisc(true) : m_engine->BurnImageFile(m_iso));
        ASSERT_TRUE(m_events->waitForEnd(5000));
        EXPECT_EQ(m_events->stages, row.stages);
    }
}

// The job fails with two messages at its end. The sense comes from the bracketed bytes of the
// DEBUG line, [3 51 00] written as 03/51/00, while info is the text of the FAILURE line. The codes
// 3 and 1036 are the engine's and are compared as they stand.
TEST_F(ScriptedDriveTest, DriveErrorDuringEraseCarriesTheSense)
{
    m_writer->jobSucceeds = false;
    m_writer->messagesAtEnd = {
        {0x2010f, QStringLiteral("DEBUG"), 0,
         QStringLiteral("SCSI error condition on command A1h BLANK: [3 51 00]  Erase failure")},
        {0x20108, QStringLiteral("FAILURE"), 0, QStringLiteral("Blanking failed")}};
    start(TDVDWriterPro2::Instance::DVDWriterPro1);
    ASSERT_TRUE(m_engine->EraseDisc(true));
    ASSERT_TRUE(m_events->waitForEnd(5000));
    ASSERT_EQ(m_events->kinds, (QStringList {QStringLiteral("eraseStart"), QStringLiteral("error")}));
    EXPECT_EQ(m_events->errors[0].writeError, 3);
    EXPECT_EQ(m_events->errors[0].driveError, 1036);
    EXPECT_EQ(m_events->errors[0].info, QStringLiteral("Blanking failed"));
    EXPECT_EQ(m_events->errors[0].sense, QStringLiteral("03/51/00"));
    EXPECT_FALSE(m_writer->acquired) << "a failed drive is released";
}

TEST_F(ScriptedDriveTest, BurnErrorsByKind)
{
    start();
    ASSERT_TRUE(m_engine->SelectDrive(1));

    // A FATAL write message gives the sense 03/0C/09 and drive error 1008, a different code from
    // the erase's 1036. The drive is released after the failure.
    m_writer->jobSucceeds = false;
    m_writer->messagesAtEnd = {
        {0x2011d, QStringLiteral("FATAL"), 0,
         QStringLiteral("SCSI error on write(16,16): [3 0C 09]  Write error, loss of streaming")}};
    ASSERT_TRUE(m_engine->BurnImageFile(m_iso));
    ASSERT_TRUE(m_events->waitForEnd(5000));
    ASSERT_EQ(m_events->errors.size(), 1u);
    EXPECT_EQ(m_events->errors[0].writeError, 3);
    EXPECT_EQ(m_events->errors[0].driveError, 1008);
    EXPECT_EQ(m_events->errors[0].sense, QStringLiteral("03/0C/09"));
    EXPECT_FALSE(m_writer->acquired);

    // The image became unreadable halfway: the next burn opens the drive again and reports it.
    m_events->clear();
    m_writer->messagesAtEnd.clear();
    // A source error is reported differently: writeError 1, with the error's own text as info. The
    // burn acquires the released drive again before it returns.
    m_writer->sourceError = QStringLiteral("Cannot read the image file: Input/output error");
    ASSERT_TRUE(m_engine->BurnImageFile(m_iso));
    EXPECT_TRUE(m_writer->acquired);
    ASSERT_TRUE(m_events->waitForEnd(5000));
    ASSERT_EQ(m_events->errors.size(), 1u);
    EXPECT_EQ(m_events->errors[0].writeError, 1);
    EXPECT_EQ(m_events->errors[0].info, m_writer->sourceError);
}

TEST_F(ScriptedDriveTest, CancelGivesCancelledAndEjectReleases)
{
    // A thousand one-block steps keep the burn running while eject and cancel are tried. Eject is
    // ignored during the write, and two cancels reach the drive once and end in one cancelled
    // event. After the end, eject releases the drive and the next query opens it again.
    m_writer->progressSteps = std::vector<int64_t>(1000, 1);
    start();
    ASSERT_TRUE(m_engine->SelectDrive(1));
    ASSERT_TRUE(m_engine->BurnImageFile(m_iso));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !m_events->progress.empty(); }, 5000));
    m_engine->EjectTray(0);
    EXPECT_EQ(m_writer->ejects, 0) << "no eject while the drive writes";
    m_engine->CancelWrite();
    m_engine->CancelWrite();
    ASSERT_TRUE(m_events->waitForEnd(5000));
    EXPECT_EQ(m_events->kinds, QStringList {QStringLiteral("cancelled")});
    EXPECT_EQ(m_writer->cancels, 1);

    m_engine->EjectTray(0);
    EXPECT_EQ(m_writer->ejects, 1);
    EXPECT_FALSE(m_writer->acquired);
    EXPECT_EQ(m_engine->DiscType(), 2) << "the next use opens the drive again";
    EXPECT_TRUE(m_writer->acquired);
}

// Captures what the engine writes to stderr while it lives.
class StderrCapture
{
public:
    // Swaps file descriptor 2 for a new file. stdio is flushed first so earlier output stays on
    // the real stderr. The old descriptor is kept with dup, and the file's own descriptor is
    // closed once dup2 has copied it.
    explicit StderrCapture(const QString &file)
        : m_file(file)
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrCapture() { restore(); }
    QString text()
    {
        // Restoring first puts everything captured into the file before it is read; later output
        // goes to the real stderr.
        restore();
        return QString::fromLocal8Bit(TestSupport::readAll(m_file));
    }

private:
    // Acts at most once, whether called from text() or the destructor. The flush moves buffered
    // captured output into the file before descriptor 2 is put back, and m_saved = -1 marks it
    // done.
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    QString m_file;
    int m_saved = -1;
};

// The libraries' words and codes tell a user nothing: they reach stderr only on the debug log, asked
// for (KESTRANE_DEBUG, kestrane-cli --verbose), each line under the program's name.
TEST_F(ScriptedDriveTest, MessagesNotTurnedIntoEventsReachOnlyTheDebugLogWithTheirCode)
{
    start();
    // One failing burn that meets each path: a NOTE and a DEBUG message queued on the layer, and a
    // libisofs WARNING submitted directly. Then come a SORRY with error number 28 and an UPDATE at
    // the job's end. The capture ends when text() is called, after the end event.
    const auto burnTelling = [this](const QString &file) {
        StderrCapture capture(m_dir.filePath(file));
        m_layer->queued = {{0x20001, QStringLiteral("NOTE"), 0, QStringLiteral("Drive examined")},
                           {0x20002, QStringLiteral("DEBUG"), 0, QStringLiteral("Allocating buffer")}};
        iso_msgs_submit(0, const_cast<char *>("Image note"), 0, const_cast<char *>("WARNING"), 0);
        EXPECT_TRUE(m_engine->SelectDrive(1));
        m_writer->jobSucceeds = false;
        m_writer->messagesAtEnd = {
            {0x20148, QStringLiteral("SORRY"), 28, QStringLiteral("Cannot write")},
            {0x20178, QStringLiteral("UPDATE"), 0, QStringLiteral("Write thread ended")}};
        EXPECT_TRUE(m_engine->BurnImageFile(m_iso));
        EXPECT_TRUE(m_events->waitForEnd(5000));
        return capture.text();
    };
    DebugLog::enable(false);
    // With the debug log off, neither library's text nor a hex code reaches stderr.
    const QString quiet = burnTelling(QStringLiteral("quiet.txt"));
    EXPECT_FALSE(quiet.contains(QLatin1String("Drive examined"))) << quiet.toStdString();
    EXPECT_FALSE(quiet.contains(QLatin1String("libisofs"))) << quiet.toStdString();
    EXPECT_FALSE(quiet.contains(QLatin1String("0x000"))) << quiet.toStdString();
    m_events->clear();

    // Turned on for one burn and off again right after, so the setting does not reach later tests.
    // Each logged line carries the library, the severity and the code as eight hex digits;
    // libisofs' code is matched by pattern since the test does not fix it. DEBUG lines are left
    // out, and the SORRY becomes the error event's info with the text of error 28 appended, not a
    // log line.
    DebugLog::enable();
    const QString logged = burnTelling(QStringLiteral("debug.txt"));
    DebugLog::enable(false);
    EXPECT_TRUE(logged.contains(QStringLiteral("kestrane: libburn NOTE 0x00020001: Drive examined")))
        << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("UPDATE 0x00020178: Write thread ended")))
        << logged.toStdString();
    EXPECT_TRUE(
        logged.contains(QRegularExpression(QStringLiteral("libisofs WARNING 0x[0-9a-f]{8}: Image note"))))
        << logged.toStdString();
    EXPECT_FALSE(logged.contains(QStringLiteral("Allocating buffer"))) << "DEBUG stays out of the log";
    EXPECT_FALSE(logged.contains(QStringLiteral("Cannot write"))) << "the event carries it";
    ASSERT_EQ(m_events->errors.size(), 1u);
    EXPECT_EQ(m_events->errors[0].info, QStringLiteral("Cannot write (No space left on device)"));
}

} // namespace
