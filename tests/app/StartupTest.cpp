/*
 * Runs the application's startup core the way main() does, inside a throwaway program folder with
 * its own XDG config and data folders, and checks what the first show leaves behind. The
 * StartupRun fixture copies the splash picture in, points the environment at the temporary root
 * and empties the message-box seam before each test. runOnce builds a Startup, runs it, polls the
 * window every 50 ms until firstShowFinished arrives, then reads the About form, caption and page
 * before closing. The tests cover first and later runs, hand-edited settings files, the -nosplash
 * switch, a page chosen during the startup pause, unreadable files and a drive layer that fails to
 * start.
 */
#include "main/Startup.h"
#include "TestSupport.h"
#include "app/GlobalSettings.h"
#include "app/MessageBox.h"
#include "app/Registry.h"
#include "dialogs/TAboutForm.h"
#include "dialogs/TFormSplash.h"
#include "engine/DriveThread.h"
#include "engine/TDVDWriterPro2.h"
#include "engine/drives/DriveLayer.h"
#include "engine/drives/LibburnDriveLayer.h"
#include "mainwindow/TMainForm.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using TestSupport::readAll;
using TestSupport::writeAll;

namespace {

// A program folder, config and data folders of its own, and a run of the core as main() does it.
class StartupRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If the temporary root could not be made, the test stops here rather than writing
        // settings somewhere else.
        ASSERT_TRUE(m_root.isValid());
        // The trailing slash matters: exePath and programFile append names straight onto
        // m_program.
        m_program = m_root.filePath(QStringLiteral("Kestrane/"));
        QDir().mkpath(m_program + QStringLiteral("Image"));
        // The splash form needs its picture from the program folder; the copy's result is not
        // checked.
        QFile::copy(QStringLiteral(KESTRANE_PROGRAM_DIR "/Image/Kestrane.jpg"),
                    m_program + QStringLiteral("Image/Kestrane.jpg"));
        // With both variables inside the root, the registry file and other per-user files stay in
        // the temporary folder. One test turns config into a plain file so that the registry
        // folder cannot be made.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("data"))));
        // Draining the seam drops boxes recorded by earlier tests, so each test's takeShown sees
        // only its own.
        MessageBoxSeam::takeShown();
    }

    void TearDown() override
    {
        // Waits on the mime-tool work tied to the root before the environment is restored and the
        // fixture removes the folder.
        TestSupport::waitForMimeTool(m_root.path());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
    }

    // The executable is never started; its path is what the registry's Path value must hold after
    // a run.
    QString exePath() const { return m_program + QStringLiteral("kestrane"); }
    QString programFile(const char *name) const { return m_program + QLatin1String(name); }

    // Holds what one run showed. firstPageAfterMs stays -1 if firstShowFinished never arrived.
    struct Outcome
    {
        qint64 firstPageAfterMs = -1;
        bool splashSeen = false;
        bool windowShownDuringPause = false; // on screen before the first page
        QString version;
        bool thankVisible = false;
        QString caption;
        QString page;
    };

    // Starts, waits for the first page, closes the main window.
    Outcome runOnce(const QStringList &arguments)
    {
        Outcome outcome;
        // Startup lives only for this call, so everything read from the window is taken before
        // returning.
        Startup startup(m_program, exePath(), arguments);
        TMainForm *main = startup.run();
        QElapsedTimer clock;
        clock.start();
        bool finished = false;
        // The clock starts right after run() returns, so firstPageAfterMs measures the startup
        // pause: at least 3.9 s on a first run, and between 0.9 s and 3.5 s after one.
        QObject::connect(main, &TMainForm::firstShowFinished, main, [&] {
            finished = true;
            outcome.firstPageAfterMs = clock.elapsed();
        });
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            // Polling every 50 ms only sees states that last about that long.
            if (main->secondaryWindows().FormSplash->isVisible())
                outcome.splashSeen = true;
            // This only counts while firstShowFinished has not fired, so true means the main
            // window was visible during the pause.
            if (!finished && main->windowHandle() && main->windowHandle()->isVisible())
                outcome.windowShownDuringPause = true;
        });
        watch.start(50);
        // The limit is 10 s. On a timeout the run still reads the window and closes it, so no main
        // window is left open.
        EXPECT_TRUE(TestSupport::waitFor([&] { return finished; }, 10000));
        const TAboutForm *about = main->secondaryWindows().AboutForm;
        outcome.version = about->Version->text();
        outcome.thankVisible = !about->ThankButton->isHidden();
        outcome.caption = main->windowTitle();
        outcome.page = main->currentPageName();
        // Closing saves the settings files, so the file checks made after runOnce see what close
        // wrote.
        main->close();
        return outcome;
    }

    QTemporaryDir m_root;
    QString m_program;
};

TEST_F(StartupRun, FirstRunWritesDefaultsAndRegistry)
{
    // A fresh root is a first run: a pause of at least 3.9 s, the default version 1.5, no thank
    // button, and CRLF defaults that begin with a blank line.
    const Outcome first = runOnce({});
    EXPECT_GE(first.firstPageAfterMs, 3900);
    EXPECT_TRUE(first.splashSeen);
    // The pause runs with the window already on screen, not before it appears.
    EXPECT_TRUE(first.windowShownDuringPause);
    EXPECT_EQ(first.version, QStringLiteral("Version:1.5"));
    EXPECT_FALSE(first.thankVisible);
    EXPECT_EQ(first.caption, QStringLiteral("Varnholt Kestrane"));
    EXPECT_EQ(first.page, QStringLiteral("CDTOISO"));
    EXPECT_EQ(readAll(programFile("Kestrane_option.ini")),
              QByteArray("\r\n[option]\r\nShowToolbar=1\r\nChangeSkin=1\r\n"));
    EXPECT_EQ(readAll(programFile("Kestrane_skinfile.ini")), QByteArray("\r\n[data]\r\nskinfile=1\r\n"));
    // The registry is marked FirstRun=false and records this run's executable path.
    EXPECT_EQ(readAll(RegistryFilePath()),
              QByteArray("\r\n[HKEY_LOCAL_MACHINE\\Software\\Kestrane]\r\nFirstRun=false\r\nPath=") +
                  QFile::encodeName(exePath()) + "\r\n");
    EXPECT_TRUE(MessageBoxSeam::takeShown().isEmpty());

    // The next start is not a first run: one second.
    const Outcome second = runOnce({});
    // The bounds 900 and 3500 separate the one-second pause from the four-second first-run pause,
    // with room for scheduling delay.
    EXPECT_GE(second.firstPageAfterMs, 900);
    EXPECT_LT(second.firstPageAfterMs, 3500);
}

TEST_F(StartupRun, HandEditedSettingsSurviveAndChangeSkinIsRewritten)
{
    // These hand-written files lack the leading blank line. Below, every value is kept as written
    // except ChangeSkin, which comes back as 1.
    writeAll(programFile("Kestrane_option.ini"), "[option]\r\nShowToolbar=0\r\nChangeSkin=0\r\n");
    writeAll(programFile("Kestrane_skinfile.ini"), "[data]\r\nskinfile=ocean blue\r\n");
    writeAll(programFile("Kestrane_verdata.ini"), "[data]\r\nversion=2.0.1\r\n");
    writeAll(programFile("Kestrane_thank.txt"), "Thanks\r\n");
    // The registry folder under the XDG config root has to exist before its file can be seeded.
    QDir().mkpath(QFileInfo(RegistryFilePath()).absolutePath());
    // "False" is not "false": still a first run, and the old Path is replaced.
    writeAll(RegistryFilePath(),
             "[HKEY_LOCAL_MACHINE\\Software\\Kestrane]\r\nFirstRun=False\r\nPath=/old/kestrane\r\n");

    // -nosplash hides the splash, but the pause and the early window remain.
    const Outcome run = runOnce({QStringLiteral("-nosplash")});
    EXPECT_GE(run.firstPageAfterMs, 3900);
    EXPECT_FALSE(run.splashSeen);
    EXPECT_TRUE(run.windowShownDuringPause);
    // The version is taken from Kestrane_verdata.ini, and the thank button shows once
    // Kestrane_thank.txt exists.
    EXPECT_EQ(run.version, QStringLiteral("Version:2.0.1"));
    EXPECT_TRUE(run.thankVisible);
    EXPECT_EQ(readAll(programFile("Kestrane_option.ini")),
              QByteArray("[option]\r\nShowToolbar=0\r\nChangeSkin=1\r\n"));
    EXPECT_EQ(readAll(programFile("Kestrane_skinfile.ini")), QByteArray("[data]\r\nskinfile=ocean blue\r\n"));
    EXPECT_EQ(readAll(RegistryFilePath()),
              QByteArray("[HKEY_LOCAL_MACHINE\\Software\\Kestrane]\r\nFirstRun=false\r\nPath=") +
                  QFile::encodeName(exePath()) + "\r\n");
}

TEST_F(StartupRun, EmptyVersionValueAndSplashSwitchSpelling)
{
    // An empty version value falls back to 1.5, as when there is no file.
    writeAll(programFile("Kestrane_verdata.ini"), "[data]\r\nversion=\r\n");
    QDir().mkpath(QFileInfo(RegistryFilePath()).absolutePath());
    writeAll(RegistryFilePath(), "[HKEY_LOCAL_MACHINE\\Software\\Kestrane]\r\nFirstRun=false\r\n");
    // Neither argument is exactly -nosplash, so the splash shows; FirstRun=false keeps the pause
    // under 3.5 s.
    const Outcome run = runOnce({QStringLiteral("-NOSPLASH"), QStringLiteral("nosplash")});
    EXPECT_TRUE(run.splashSeen);
    EXPECT_EQ(run.version, QStringLiteral("Version:1.5"));
    EXPECT_LT(run.firstPageAfterMs, 3500);
}

TEST_F(StartupRun, APageChosenDuringThePauseStaysCurrent)
{
    QDir().mkpath(QFileInfo(RegistryFilePath()).absolutePath());
    writeAll(RegistryFilePath(), "[HKEY_LOCAL_MACHINE\\Software\\Kestrane]\r\nFirstRun=false\r\n");
    Startup startup(m_program, exePath(), {QStringLiteral("-nosplash")});
    TMainForm *main = startup.run();
    bool finished = false;
    QObject::connect(main, &TMainForm::firstShowFinished, main, [&] { finished = true; });
    // The window is on screen before the pause ends (the pause runs its own loop, so the click comes
    // from a timer inside it); a click on a page button then counts.
    bool clickedDuringPause = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        if (main->windowHandle() && main->windowHandle()->isVisible()) {
            // Stopping first makes the click happen once.
            watch.stop();
            // Recorded at the moment of the click: true only if the page was chosen before
            // firstShowFinished.
            clickedDuringPause = !finished;
            // trigger() takes the same path as clicking the page button; the end of the pause must
            // not switch back to the default CDTOISO.
            main->actionList()->ActFILETOISO->trigger();
        }
    });
    watch.start(10);
    ASSERT_TRUE(TestSupport::waitFor([&] { return finished; }, 10000));
    EXPECT_TRUE(clickedDuringPause);
    EXPECT_EQ(main->currentPageName(), QStringLiteral("FILETOISO"));
    main->close();
}

TEST(StartupArguments, OnlyTheExactSwitchSuppressesTheSplash)
{
    // Only an element equal to -nosplash, in any position, suppresses the splash. A different
    // case, a missing dash, a trailing space or a double dash do not.
    const struct
    {
        QStringList arguments;
        bool suppressed;
    } rows[] = {
        {{}, false},
        {{QStringLiteral("-nosplash")}, true},
        {{QStringLiteral("list.mst"), QStringLiteral("x"), QStringLiteral("-nosplash")}, true},
        {{QStringLiteral("-NOSPLASH")}, false},
        {{QStringLiteral("nosplash")}, false},
        {{QStringLiteral("-nosplash ")}, false},
        {{QStringLiteral("--nosplash")}, false},
    };
    // On failure, the joined arguments name the row that failed.
    for (const auto &row : rows)
        EXPECT_EQ(Startup::splashSuppressed(row.arguments), row.suppressed)
            << row.arguments.join(' ').toStdString();
}

// Failures go through the message-box seam and startup carries on: one error for the unreadable
// option file, first-run state when the registry cannot be reached, and one error on close.
TEST_F(StartupRun, UnreadableSettingsAndUnwritableFolderAreReportedAndTheProgramGoesOn)
{
    // A folder where the option file should be cannot be read as a file, even by root.
    QDir().mkpath(programFile("Kestrane_option.ini"));
    // The registry folder cannot be made under a plain file: the run counts as a first run.
    writeAll(m_root.filePath(QStringLiteral("config")), "not a folder");

    Startup startup(m_program, exePath(), {QStringLiteral("-nosplash")});
    TMainForm *main = startup.run();
    bool finished = false;
    QObject::connect(main, &TMainForm::firstShowFinished, main, [&] { finished = true; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return finished; }, 10000));
    // With no registry folder, the run cannot read FirstRun=false, so it stays true.
    EXPECT_TRUE(Globals().FirstRun);
    auto shown = MessageBoxSeam::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, 0);
    EXPECT_EQ(
        shown[0].text,
        QStringLiteral("Cannot open file \"%1\". Is a directory.").arg(programFile("Kestrane_option.ini")));

    // The program folder vanishes before close: reported, and the window still closes.
    QDir(m_program).removeRecursively();
    // close() still succeeds when saving fails, and exactly one error is shown, naming the skin
    // file with the system's reason.
    EXPECT_TRUE(main->close());
    shown = MessageBoxSeam::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text,
              QStringLiteral("Cannot create file \"%1\". No such file or directory.")
                  .arg(programFile("Kestrane_skinfile.ini")));
    EXPECT_FALSE(main->isVisible());
}

// A drive library that cannot start.
class DeadDriveLayer final : public Drives::DriveLayer
{
public:
    // start() fails, and scan, drive and takeMessages return nothing, so no drive is ever usable.
    bool start() override { return false; }
    std::vector<Drives::DriveDescription> scan() override { return {}; }
    std::unique_ptr<Drives::Drive> drive(const Drives::DriveDescription &) override { return nullptr; }
    std::vector<Drives::LibraryMessage> takeMessages() override { return {}; }
};

TEST_F(StartupRun, DrivesThatCannotStartAreReportedBeforeTheFirstShow)
{
    // The layer is set through a static call on TDVDWriterPro2, so the end of the test puts the
    // libburn layer back for later tests.
    TDVDWriterPro2::setDriveLayer(std::make_unique<DeadDriveLayer>());
    Startup startup(m_program, exePath(), {QStringLiteral("-nosplash")});
    TMainForm *main = startup.run();
    // Right after run() the window is not yet visible; the drive failure is reported before the
    // first show.
    EXPECT_FALSE(main->isVisible());
    bool finished = false;
    QObject::connect(main, &TMainForm::firstShowFinished, main, [&] { finished = true; });
    // The scan runs on the drive thread: its failure is reported when its answer comes.
    ASSERT_TRUE(
        TestSupport::waitForMessage(QStringLiteral("Drives Cannot be initialized...Contact support!")));
    const auto shown = MessageBoxSeam::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QStringLiteral("Drives Cannot be initialized...Contact support!"));
    EXPECT_EQ(shown[0].kind, 1);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Kestrane"));
    EXPECT_TRUE(TestSupport::waitFor([&] { return finished; }, 10000));
    EXPECT_EQ(main->currentPageName(), QStringLiteral("CDTOISO"));
    main->close();
    // The drive thread has done the page's work before the layer is changed under it.
    bool settled = false;
    // The job just returns true on the drive thread, and settled turns true once its answer comes
    // back to main.
    main->engines().driveThread->ask(
        main, [] { return true; }, [&](std::optional<bool>) { settled = true; });
    EXPECT_TRUE(TestSupport::waitFor([&] { return settled; }, 10000));
    TDVDWriterPro2::setDriveLayer(std::make_unique<Drives::LibburnDriveLayer>());
}

} // namespace
