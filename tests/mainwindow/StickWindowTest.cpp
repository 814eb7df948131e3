// The main window with a USB stick from the UDisks2 stand-in on a private bus: the burn page lists it
// after the virtual drive, asks before writing, writes and reads back, and refuses cleanly.
#include "MainFormFixture.h"
#include "MockUdisks.h"

#include "TestSupport.h"
#include "app/MessageBox.h"
#include "engine/StickInfo.h"
#include "jobs/BurnIsoPage.h"
#include "jobs/CdToIsoPage.h"
#include "jobs/DriveLists.h"
#include "jobs/EraseLauncher.h"
#include "jobs/TfrmErase.h"
#include "mainwindow/MainFormSubsystems.h"
#include "widgets/TsuiImageButton.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using TestSupport::control;

namespace {

const QString StickEntry = QStringLiteral("E:Kingston DataTraveler 3.0 (64.00 MB)");

class StickWindow : public MainFormFixture
{
protected:
    void SetUp() override
    {
        if (!mock().running())
            GTEST_SKIP() << mock().error().toStdString();
        mock().reset();
        ASSERT_TRUE(m_files.isValid());
        // Set before the base SetUp runs, and unset only after the base TearDown, so the virtual
        // drive is the one listed ahead of the stick.
        qputenv("KESTRANE_VIRTUAL_DRIVES", QFile::encodeName(m_files.filePath(QStringLiteral("drive.iso"))));
        MainFormFixture::SetUp();
        m_iso = m_files.filePath(QStringLiteral("debian.iso"));
        // A 2 MB image whose bytes vary within and across 4096-byte blocks: byte 0 is 0, byte 1 is
        // 3, and byte 4097 is (1 + 12291) % 239 = 103. A block written to the wrong place would
        // therefore not compare equal.
        QByteArray image(2 * 1024 * 1024, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = char((i / 4096 + i * 3) % 239);
        TestSupport::writeAll(m_iso, image);
    }
    void TearDown() override
    {
        MainFormFixture::TearDown();
        qunsetenv("KESTRANE_VIRTUAL_DRIVES");
    }

    static MockUdisks &mock() { return MockUdisks::instance(); }

    // Enters a page and waits until its drive steps (list, selection, speed) have been answered.
    void enter(QAction *page)
    {
        // The spy exists before the trigger, so an end signalled while trigger() is still running
        // is not missed.
        QSignalSpy ended(m_form->subsystems()->Drives.get(), &DriveLists::pageEntryEnded);
        page->trigger();
        ASSERT_TRUE(TestSupport::waitFor([&ended] { return !ended.isEmpty(); }, 30000));
        // The first argument of the first end signal must be true, meaning every drive step of the
        // page entry succeeded.
        ASSERT_TRUE(ended.first().first().toBool());
    }

    // Waits until the burn page has started, refused or asked everything a burn start asks.
    void waitForStartEnd()
    {
        // The page shows a busy cursor while a start is in progress. The timeout result is
        // ignored, so callers check the outcome themselves.
        TestSupport::waitFor([this] { return recorderList()->window()->cursor().shape() != Qt::BusyCursor; },
                             30000);
    }

    // The burn page with the stick chosen, as a user picks it.
    void chooseStick()
    {
        TMainForm &f = *m_form;
        enter(f.actionList()->ActBURNISO);
        const int index = recorderList()->findText(StickEntry);
        ASSERT_GE(index, 0);
        recorderList()->setCurrentIndex(index);
        bool done = false;
        // Picking the index alone does not run the drive selection step, so the combo's click
        // handler is called directly and the test waits for its callback.
        m_form->subsystems()->Drives->CboCDRWListClick([&done](bool) { done = true; });
        ASSERT_TRUE(TestSupport::waitFor([&done] { return done; }, 30000));
        burnPath()->setText(m_iso);
        // Discards boxes shown so far, so later counts see only the burn's own boxes.
        MessageBoxSeam::takeShown();
    }

    // QStringList::filter matches substrings, so this counts every recorded call whose text
    // contains OpenDevice, that is, each attempt to open the stick.
    int opens() const { return int(mock().calls().filter(QStringLiteral("OpenDevice")).size()); }

    // Waits for a box whose text holds `part`; answers the whole text, empty when none came.
    static QString waitForMessageHolding(const QString &part)
    {
        QString found;
        TestSupport::waitFor(
            [&] {
                // Boxes are only read, not taken. The last matching box wins, and the scan repeats
                // on each poll until one appears or 60 s pass.
                for (const auto &shown : MessageBoxSeam::shown()) {
                    if (shown.text.contains(part))
                        found = shown.text;
                }
                return !found.isEmpty();
            },
            60000);
        return found;
    }

    QTemporaryDir m_files;
    QString m_iso;
};

TEST_F(StickWindow, BurnPageListsTheStickAfterTheVirtualDriveAndNotTheSystemDisk)
{
    TMainForm &f = *m_form;
    enter(f.actionList()->ActBURNISO);
    QStringList entries;
    for (int i = 0; i < recorderList()->count(); ++i)
        entries.append(recorderList()->itemText(i));
    // An exact list: the system disk is absent, and the virtual drive comes before the stick.
    EXPECT_EQ(entries, (QStringList {QStringLiteral("D:Kestrane Virtual Recorder"), StickEntry}));
    // The reader list of the CD to ISO page offers discs only.
    enter(f.actionList()->ActCDTOISO);
    EXPECT_EQ(readerList()->count(), 1);
}

TEST_F(StickWindow, YesWritesTheImageAndReportsCompletion)
{
    chooseStick();
    TMainForm &f = *m_form;
    // Queued as the answer to the danger question the burn asks first.
    MessageBoxSeam::setNextAnswer(IDYES);
    f.actionList()->ActBURNISOExec->trigger();
    ASSERT_TRUE(TestSupport::waitForMessage(QStringLiteral("Writing is complete!")));
    const auto shown = MessageBoxSeam::takeShown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].kind, 4) << "a danger question, No the default";
    for (const char *part : {"Kingston", "DataTraveler 3.0", "64.00 MB", "/dev/sdx", "KINGSTON"})
        EXPECT_TRUE(shown[0].text.contains(QString::fromLatin1(part))) << part;
    EXPECT_TRUE(TestSupport::readAll(mock().stickFile()).startsWith(TestSupport::readAll(m_iso)));
    EXPECT_TRUE(f.actionList()->ActBURNISOExec->isEnabled());
    EXPECT_TRUE(recorderList()->isEnabled());
    EXPECT_EQ(mock().calls().filter(QStringLiteral("nvme")).size(), 0);
    EXPECT_EQ(TestSupport::readAll(mock().systemFile()), MockUdisks::systemContent());
}

TEST_F(StickWindow, NoWritesNothingAndUnlocksThePage)
{
    chooseStick();
    TMainForm &f = *m_form;
    MessageBoxSeam::setNextAnswer(IDNO);
    f.actionList()->ActBURNISOExec->trigger();
    // After No the page still has to unlock, hence the extra wait for the busy cursor to clear.
    ASSERT_TRUE(TestSupport::waitFor([] { return !MessageBoxSeam::shown().isEmpty(); }, 30000));
    waitForStartEnd();
    const auto shown = MessageBoxSeam::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, 4);
    // Answering No must not open the stick even once.
    EXPECT_EQ(opens(), 0);
    EXPECT_EQ(TestSupport::readAll(mock().stickFile()), MockUdisks::oldStickContent());
    EXPECT_TRUE(f.actionList()->ActBURNISOExec->isEnabled());
    EXPECT_TRUE(recorderList()->isEnabled());
}

struct RefusalRow
{
    const char *name;
    const char *mode;
    const char *reason;
};

class StickWindowRefusal : public StickWindow, public ::testing::WithParamInterface<RefusalRow>
{
};

TEST_P(StickWindowRefusal, ShowsTheReasonAndWritesNothing)
{
    // The mode is set before the page is entered, so it is in force for the write's open call.
    mock().setMode(QString::fromLatin1(GetParam().mode));
    chooseStick();
    MessageBoxSeam::setNextAnswer(IDYES);
    m_form->actionList()->ActBURNISOExec->trigger();
    const QString text = waitForMessageHolding(QString::fromLatin1(GetParam().reason));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Writing Error: (2)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("/dev/sdx"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("nothing was written"))) << text.toStdString();
    for (const auto &shown : MessageBoxSeam::shown())
        EXPECT_NE(shown.text, QStringLiteral("Writing is complete!"));
    // The refusal is reported after a single open; a retry would make this 2.
    EXPECT_EQ(opens(), 1) << "never a second try";
    EXPECT_EQ(TestSupport::readAll(mock().stickFile()), MockUdisks::oldStickContent());
}

INSTANTIATE_TEST_SUITE_P(Modes, StickWindowRefusal,
                         ::testing::Values(RefusalRow {"Busy", "busy", "Device or resource busy"},
                                           RefusalRow {"NotAuthorised", "not-authorised", "did not allow"}),
                         [](const ::testing::TestParamInfo<RefusalRow> &testInfo) {
                             return std::string(testInfo.param.name);
                         });

TEST_F(StickWindow, CancelWhileThePasswordIsAskedForLeavesTheStickAsItWas)
{
    mock().setMode(QStringLiteral("asking"));
    chooseStick();
    MessageBoxSeam::setNextAnswer(IDYES);
    m_form->actionList()->ActBURNISOExec->trigger();
    ASSERT_TRUE(TestSupport::waitFor([this] { return opens() == 1; }, 10000));
    m_form->actionList()->ActCancelBURNISOExec->trigger();
    ASSERT_TRUE(TestSupport::waitForMessage(QStringLiteral("Writing Cancelled!"), 10000));
    QStringList texts;
    for (const auto &shown : MessageBoxSeam::takeShown())
        texts.append(shown.text);
    // The question, then the cancel; nothing was written, so no advice to write the stick again.
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[1], QStringLiteral("Writing Cancelled!"));
    EXPECT_EQ(TestSupport::readAll(mock().stickFile()), MockUdisks::oldStickContent());
    EXPECT_TRUE(m_form->actionList()->ActBURNISOExec->isEnabled());
}

TEST_F(StickWindow, CancelWhileWritingSaysTheStickMustBeWrittenAgain)
{
    // Large enough that the copy and its read-back run on well after their first block has landed.
    QByteArray image(56 * 1024 * 1024, '\0');
    // Only the first byte of each 4096-byte block is set: block 0 gets 1, block 1 gets 2, cycling
    // through 1 to 251. The 56 MB image stays mostly zero yet every block is told apart.
    for (int i = 0; i < image.size(); i += 4096)
        image[i] = char(i / 4096 % 251 + 1);
    TestSupport::writeAll(m_iso, image);
    chooseStick();
    MessageBoxSeam::setNextAnswer(IDYES);
    m_form->actionList()->ActBURNISOExec->trigger();
    QFile stick(mock().stickFile());
    ASSERT_TRUE(stick.open(QIODevice::ReadOnly));
    const QByteArray head = image.left(4096);
    // Polls the stick file until its first block equals the image's first block, proving the copy
    // has begun before the cancel is sent.
    ASSERT_TRUE(TestSupport::waitFor(
        [&] {
            stick.seek(0);
            return stick.read(head.size()) == head;
        },
        30000));
    m_form->actionList()->ActCancelBURNISOExec->trigger();
    ASSERT_TRUE(TestSupport::waitForMessage(QStringLiteral("Writing Cancelled!"), 30000));
    // After a cancel that left part of the image on the stick, a third box advises writing the
    // stick again.
    ASSERT_TRUE(TestSupport::waitForMessage(StickCancelledAdvice(), 10000));
    QStringList texts;
    for (const auto &shown : MessageBoxSeam::takeShown())
        texts.append(shown.text);
    // The three boxes are the question, the cancel and the advice, and no completion message.
    ASSERT_EQ(texts.size(), 3) << texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(texts[1], QStringLiteral("Writing Cancelled!"));
    EXPECT_FALSE(texts.contains(QStringLiteral("Writing is complete!")));
    EXPECT_TRUE(m_form->actionList()->ActBURNISOExec->isEnabled());
    EXPECT_TRUE(recorderList()->isEnabled());
}

TEST_F(StickWindow, EraseSaysItCannotEraseThisKindOfDisc)
{
    chooseStick();
    EraseLauncher *launcher = m_form->subsystems()->Erase.get();
    // Queued with a zero delay so the click runs inside the modal erase window's event loop;
    // keyClick blocks until that window closes.
    QTimer::singleShot(0, m_form.get(), [launcher] { launcher->currentEraseWindow()->cmdErase->click(); });
    QTest::keyClick(control<TsuiImageButton>(m_form->burnPage(), "suiImageButton20"),
                    Qt::Key_Space); // returns when the window has closed
    ASSERT_TRUE(
        TestSupport::waitForMessage(QStringLiteral("This drive cannot erase this kind of disc."), 10000));
    // The erase refuses the stick without ever opening it.
    EXPECT_EQ(opens(), 0);
}

TEST_F(StickWindow, TheListFollowsUnpluggingAndPlugging)
{
    TMainForm &f = *m_form;
    enter(f.actionList()->ActBURNISO);
    ASSERT_EQ(recorderList()->count(), 2);
    // Unplugging shrinks the list to the virtual drive alone, and the selection falls back to it.
    mock().plug(false);
    ASSERT_TRUE(TestSupport::waitFor([&] { return recorderList()->count() == 1; }, 10000));
    EXPECT_EQ(recorderList()->currentText(), QStringLiteral("D:Kestrane Virtual Recorder"));
    // On replug the stick returns as the second entry, while the current choice stays on the
    // virtual drive.
    mock().plug(true);
    ASSERT_TRUE(TestSupport::waitFor([&] { return recorderList()->count() == 2; }, 10000));
    EXPECT_EQ(recorderList()->itemText(1), StickEntry);
    EXPECT_EQ(recorderList()->currentText(), QStringLiteral("D:Kestrane Virtual Recorder"))
        << "the choice stays";
}

} // namespace
