#include "jobs/BurnController.h"

#include "app/FileDialogs.h"
#include "app/GlobalSettings.h"
#include "app/MessageBox.h"
#include "core/SleepInhibitor.h"
#include "core/WriteErrors.h"
#include "engine/DriveThread.h"
#include "engine/EngineCodes.h"
#include "engine/TDVDWriterPro2.h"
#include "jobs/BurnIsoPage.h"
#include "jobs/CdToIsoPage.h"
#include "jobs/DiscQuestions.h"
#include "jobs/DriveAnswers.h"
#include "jobs/ImageCheckController.h"
#include "jobs/JobEndNotice.h"
#include "jobs/StickBurn.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cmath>

// What StartBurn learns of the medium before it checks: the free space only when there is a medium.
struct BurnController::Medium
{
    int discType = EngineCodes::NoWritableMedium;
    int64_t freeBlocks = 0;
    StickTarget target; // a stick is named in a question before it is written
    std::optional<DiscContents> data; // so is a disc whose data the burn would overwrite
    qint64 oneTimes = 0; // the medium's 1x, for the speed the page shows
};

namespace {

struct BurnStart
{
    bool started = false;
    QString refusal; // the engine's reason when not started
};

} // namespace

BurnController::BurnController(TDVDWriterPro2 *DVDWriterPro, TDVDWriterPro2 *DVDWriterPro1,
                               DriveThread *drives, BurnIsoPage &page, CdToIsoPage &cdPage,
                               QList<QAction *> actions, QObject *parent)
    : QObject(parent)
    , m_engine(DVDWriterPro)
    , m_eraseEngine(DVDWriterPro1)
    , m_drives(drives)
    , m_page(page)
    , m_cdPage(cdPage)
    , m_actions(std::move(actions))
{
    connect(m_engine, &TDVDWriterPro2::OnTrackWriteStatus, this,
            &BurnController::DVDWriterProTrackWriteStatus);
    connect(m_engine, &TDVDWriterPro2::OnWriteComplete, this, &BurnController::DVDWriterProWriteComplete);
    connect(m_engine, &TDVDWriterPro2::OnWriteCancelled, this, &BurnController::DVDWriterProWriteCancelled);
    connect(m_engine, &TDVDWriterPro2::OnWriteError, this, &BurnController::DVDWriterProWriteError);
    connect(m_eraseEngine, &TDVDWriterPro2::OnFileVerifyComplete, this,
            &BurnController::DVDWriterPro1FileVerifyComplete);
    connect(m_engine, &TDVDWriterPro2::OnBurnProgress, this, &BurnController::ShowProgress);
    // The erase window has no bar: its erase is told here, on the page behind it.
    connect(m_eraseEngine, &TDVDWriterPro2::OnBurnProgress, this, &BurnController::ShowProgress);
    connect(m_eraseEngine, &TDVDWriterPro2::OnEraseDiscComplete, this, &BurnController::ClearProgress);
    connect(m_eraseEngine, &TDVDWriterPro2::OnWriteError, this, &BurnController::ClearProgress);

    m_page.setVerifyAfterBurn(Globals().VerifyAfterBurning);
    connect(&m_page, &BurnIsoPage::verifyAfterBurnToggled, this,
            [](bool checked) { Globals().VerifyAfterBurning = checked; });
}

BurnController::~BurnController() = default;

void BurnController::SpeedButton2Click()
{
    QString path;
    AskOpenFileName(QStringLiteral("ISO Files(*.iso)|*.iso"), QStringLiteral(".iso"), path);
    m_page.setImagePath(path);
}

void BurnController::ActBURNISOExecExecute()
{
    if (m_page.recorderText().isEmpty()) {
        ShowMessageBox(QStringLiteral("Please choose the CD/DVD-R driver."), 1);
        return;
    }
    if (m_page.imagePath().isEmpty()) {
        ShowMessageBox(QStringLiteral("Please choose the ISO file you want to burn."), 1);
        return;
    }
    SetJobControlsEnabled(false);
    StartBurn(m_page.imagePath());
}

qint64 BurnController::ImageFileSize(const QString &path)
{
    const QFileInfo info(QFileInfo(path).absoluteFilePath());
    if (!info.exists())
        return -1;
    return info.isFile() ? info.size() : 0;
}

QString BurnController::FreeSpaceMessage(qint64 freeBytes, qint64 imageBytes)
{
    const QLocale locale;
    const auto megabytes = [&locale](qint64 bytes) {
        return locale.toString(bytes / 1048576.0, 'f', 2);
    };
    return QStringLiteral("Free Space on the loaded disc is ") + megabytes(freeBytes) +
        QStringLiteral(" MB!") + QLatin1Char('\r') + QStringLiteral("This data image requires ") +
        megabytes(imageBytes) + QStringLiteral(" MB of Free Space!");
}

void BurnController::StartBurn(const QString &path)
{
    // Whatever goes wrong in here ends the start quietly. A start refused before the burn began
    // unlocks what the burn action locked: there is nothing to cancel.
    m_page.window()->setCursor(Qt::BusyCursor);
    TDVDWriterPro2 *engine = m_engine;
    const int cancels = m_cancels;
    m_drives->ask(
        this,
        [engine] {
            Medium medium;
            medium.discType = engine->DiscType();
            if (medium.discType != EngineCodes::NoWritableMedium)
                medium.freeBlocks = engine->FreeBlocks();
            medium.target = StickTargetOf(*engine);
            if (medium.discType != EngineCodes::NoWritableMedium && !medium.target.stick) {
                medium.data = engine->DataOnDisc();
                medium.oneTimes = OneTimesSpeed(engine->CurrentMedium());
            }
            return medium;
        },
        [this, path, cancels](std::optional<Medium> medium) {
            if (!medium) {
                // Nothing was asked to start: the medium's answer came too late and is dropped.
                if (cancels == m_cancels)
                    SetJobControlsEnabled(true);
                DriveNotAnswering();
                return;
            }
            try {
                CheckMedium(path, *medium, cancels);
            } catch (...) {
                EndStart();
                if (cancels == m_cancels)
                    SetJobControlsEnabled(true);
            }
        });
}

void BurnController::CheckMedium(const QString &path, const Medium &medium, int cancels)
{
    if (cancels != m_cancels) {
        EndStart(); // cancelled while the drive was asked: nothing starts
        return;
    }
    if (medium.discType == EngineCodes::NoWritableMedium) {
        RefuseStart(QStringLiteral("Please Insert Writable Media before continuing!"));
        return;
    }
    const qint64 size = ImageFileSize(path);
    const auto freeBytes =
        static_cast<qint64>(std::trunc(TDVDWriterPro2::BlocksToBytes(medium.freeBlocks, 1)));
    if (freeBytes < size) {
        RefuseStart(FreeSpaceMessage(freeBytes, size));
        return;
    }
    // An image that cannot be burnt is refused before the user is asked about the disc's data.
    if (!ImageReadable(path)) {
        RefuseStart(QStringLiteral("Error Writing ISO File."), NotReadableImageText(path));
        return;
    }
    BeginBurn(path, medium, cancels);
}

void BurnController::BeginBurn(const QString &path, const Medium &medium, int cancels)
{
    if (cancels != m_cancels) {
        EndStart();
        return;
    }
    const StickTarget &target = medium.target;
    if (!AskStickBurn(target) || !AskOverwriteDisc(medium.data) ||
        (m_imageCheck && !m_imageCheck->AskBurnAnyway(path))) {
        EndStart();
        SetJobControlsEnabled(true); // the user said No: nothing started, nothing to cancel
        return;
    }
    if (cancels != m_cancels) {
        EndStart(); // cancelled while the question was open
        return;
    }
    m_awake = std::make_unique<SleepInhibitor>(target.stick ? SleepInhibitor::Job::StickWrite
                                                            : SleepInhibitor::Job::Burn);
    // The box is locked with the job controls until the burn ends; a stick's write reads itself back
    // already.
    const bool verify = m_page.verifyAfterBurn() && !target.stick;
    m_readBack = verify;
    m_burnPath = path;
    m_stickBurn = target.stick.has_value();
    m_oneTimes = medium.oneTimes;
    ShowProgress(EngineCodes::Preparing, 0, 0);
    TDVDWriterPro2 *engine = m_engine;
    m_drives->ask(
        this,
        [engine, path, target, verify] {
            // A stick the user did not confirm (or one listed afresh since) is refused by the engine.
            ConfirmStickBurn(*engine, target);
            // The job's properties are set right before the call that reads them, on the same thread.
            engine->setAutoVerify(verify);
            engine->setCloseSession(true);
            engine->SetBurnFlag(true);
            BurnStart start;
            start.started = engine->BurnImageFile(path);
            if (!start.started)
                start.refusal = engine->LastBurnRefusal();
            return start;
        },
        [this](std::optional<BurnStart> start) {
            if (!start) {
                // The burn may still begin once the drive answers: the page stays locked until Cancel.
                DriveNotAnswering();
                return;
            }
            if (!start->started) {
                ClearProgress();
                const QString text = QStringLiteral("Error Writing ISO File.");
                EndBurn(text);
                // The engine has written its reason to standard error; the box keeps it in its details.
                RefuseStart(text, start->refusal);
                return;
            }
            EndStart();
        });
}

void BurnController::EndStart()
{
    m_page.window()->unsetCursor();
}

void BurnController::RefuseStart(const QString &text, const QString &detail)
{
    EndStart();
    SetJobControlsEnabled(true);
    ShowMessageBox(text, 1, detail);
}

bool BurnController::ImageReadable(const QString &path)
{
    const QFileInfo info(path);
    QFile image(path);
    return info.isFile() && info.size() > 0 && image.open(QIODevice::ReadOnly);
}

QString BurnController::NotReadableImageText(const QString &path)
{
    return QStringLiteral("%1 is not a readable image file").arg(path);
}

void BurnController::DriveNotAnswering()
{
    EndStart();
    ClearProgress();
    // The user is told the burn did not start: nothing is held for it any more.
    m_awake.reset();
    ShowMessageBox(DriveNotAnsweringText(m_drives->answerBound()), 1);
}

void BurnController::EndBurn(const QString &text)
{
    m_awake.reset();
    notifyIfInactive(m_page.window(), text);
}

void BurnController::DVDWriterProTrackWriteStatus(int, qint64 lBlocksWritten, qint64 lBlocksToWrite)
{
    if (lBlocksToWrite == 0)
        return;
    m_page.showBurnProgress(static_cast<int>(double(lBlocksWritten) / double(lBlocksToWrite) * 100.0));
}

void BurnController::DVDWriterProWriteComplete()
{
    ClearProgress();
    if (m_readBack) {
        m_readBack = false;
        EndReadBack();
        return;
    }
    // A burn read back ends above; this one asked for no read-back, but a stick reads itself back.
    const QString text = CompleteText(m_stickBurn);
    EndBurn(text);
    ShowMessageBox(text, 1);
    if (!m_engine->TestWrite()) {
        TDVDWriterPro2 *engine = m_engine;
        m_drives->post([engine] { engine->EjectTray(0); });
    }
    m_page.showBurnProgress(0);
    SetJobControlsEnabled(true);
}

void BurnController::EndReadBack()
{
    // The read-back's verdict is the drive side's; it is asked there, as every drive-side call is.
    TDVDWriterPro2 *engine = m_engine;
    m_drives->ask(
        this,
        [engine] {
            const ReadBack readBack = engine->LastReadBack();
            if (!engine->TestWrite())
                engine->EjectTray(0);
            return readBack;
        },
        [this](std::optional<ReadBack> readBack) {
            if (!readBack) {
                DriveNotAnswering();
                SetJobControlsEnabled(true);
                return;
            }
            const ReadBackVerdict verdict = ReadBackVerdictOf(*readBack);
            // A disc that matches its image ends as any burn does; one that does not names where.
            const QString text = verdict.intact ? CompleteText(true) : verdict.text;
            EndBurn(text);
            ShowMessageBox(text, 1);
            m_page.showBurnProgress(0);
            SetJobControlsEnabled(true);
        });
}

QString BurnController::CompleteText(bool readBackIntact) const
{
    const QString text = QStringLiteral("Writing is complete!");
    const QString note =
        readBackIntact && m_imageCheck ? m_imageCheck->SignedMatchNote(m_burnPath, m_stickBurn) : QString();
    return note.isEmpty() ? text : text + QLatin1Char('\n') + note;
}

void BurnController::ShowProgress(int stage, qint64 bytesDone, qint64 bytesTotal)
{
    if (stage != m_stage || !m_clock.isValid()) {
        m_stage = stage;
        m_meter.restart();
        m_clock.start();
    }
    BurnProgress progress;
    progress.stage = static_cast<EngineCodes::BurnStage>(stage);
    progress.bytesDone = bytesDone;
    progress.bytesTotal = bytesTotal;
    progress.bytesPerSecond = m_meter.add(m_clock.elapsed(), bytesDone);
    progress.oneTimes = stage == EngineCodes::Erasing ? 0 : m_oneTimes;
    m_page.showBurnStatus(BurnProgressText(progress));
    // The bar follows the read-back too, rather than stand at 100 while the disc is read.
    if (stage == EngineCodes::Verifying && bytesTotal > 0)
        m_page.showBurnProgress(BurnPercent(progress));
}

void BurnController::ClearProgress()
{
    m_page.clearBurnStatus();
    m_stage = -1;
}

void BurnController::DVDWriterProWriteCancelled()
{
    ClearProgress();
    EndBurn(QStringLiteral("Writing Cancelled!"));
    m_page.showBurnProgress(0);
    // Whether a stick was left partly written is the drive's to say; both boxes follow its answer.
    TDVDWriterPro2 *engine = m_engine;
    m_drives->ask(
        this, [engine] { return StickLeftPartlyWritten(*engine); },
        [this](std::optional<bool> partly) {
            ShowMessageBox(QStringLiteral("Writing Cancelled!"), 1);
            if (partly.value_or(false))
                AdviseAfterStickCancel();
            SetJobControlsEnabled(true);
        });
}

void BurnController::DVDWriterProWriteError(int WriteError, int DriveError, const QString &sErrorInfo,
                                            const QString &sSenseInfo)
{
    const QString text = ComposeWriteErrorText(WriteError, DriveError, sErrorInfo, sSenseInfo);
    ClearProgress();
    EndBurn(text);
    ShowMessageBox(text, 1);
}

void BurnController::DVDWriterPro1FileVerifyComplete(int, int)
{
    TDVDWriterPro2 *engine = m_eraseEngine;
    m_drives->post([engine] { engine->EjectTray(0); });
}

void BurnController::ActCancelBURNISOExecExecute()
{
    TDVDWriterPro2 *engine = m_engine;
    // A burn already started is stopped on the drive thread; one still being started is dropped.
    ++m_cancels;
    m_drives->post([engine] { engine->CancelWrite(); });
    SetJobControlsEnabled(true);
}

void BurnController::SetJobControlsEnabled(bool enabled)
{
    for (QAction *action : std::as_const(m_actions)) {
        if (action->property("Category").toString() != QLatin1String("sys"))
            action->setEnabled(enabled);
    }
    m_page.lockJobControls(!enabled);
    m_cdPage.lockJobControls(!enabled);
}
