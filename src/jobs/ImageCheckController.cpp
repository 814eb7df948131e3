/*
 * Checks the burn page's image in the background each time its path changes, and shows first the
 * progress and then the outcome on the page. The checker reports progress and then sends its
 * result to checked. The result is kept together with a stamp of the file, and resultFor hands it
 * out only while the file still matches that stamp. So AskBurnAnyway and SignedMatchNote act only
 * on a finished check of the unchanged file.
 */
#include "jobs/ImageCheckController.h"

#include "app/MessageBox.h"
#include "core/DownloadCheckWords.h"
#include "jobs/BurnIsoPage.h"
#include "jobs/ImageCheckLine.h"

#include <QFileInfo>

namespace {

// Maps each checker tone to the line tone of the same name; Plain, and any other value, becomes
// Plain.
ImageCheckLine::Tone toneOf(DownloadCheckWords::Line::Tone tone)
{
    switch (tone) {
    case DownloadCheckWords::Line::Tone::Good:
        return ImageCheckLine::Tone::Good;
    case DownloadCheckWords::Line::Tone::Caution:
        return ImageCheckLine::Tone::Caution;
    case DownloadCheckWords::Line::Tone::Bad:
        return ImageCheckLine::Tone::Bad;
    case DownloadCheckWords::Line::Tone::Plain:
        break;
    }
    return ImageCheckLine::Tone::Plain;
}

} // namespace

ImageCheckController::ImageCheckController(BurnIsoPage &page, QObject *parent)
    : QObject(parent)
    , m_page(page)
{
    connect(&m_page, &BurnIsoPage::imagePathChanged, this, &ImageCheckController::imageChosen);
    connect(&m_checker, &DownloadChecker::progress, this,
            [this](qint64 done, qint64 total) { m_page.showImageCheckRunning(int(done * 100 / total)); });
    connect(&m_checker, &DownloadChecker::finished, this, &ImageCheckController::checked);
}

void ImageCheckController::imageChosen(const QString &path)
{
    // The earlier check is stopped and its result dropped first, so nothing of the previous image
    // applies to the new path.
    m_checker.cancel();
    m_result.reset();
    m_page.clearImageCheck();
    // An empty path, a folder or a missing file leaves the line cleared and starts no check.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    // Even the look for the publisher's files is the checker's: a folder of thousands of downloads,
    // or one on a slow share, is listed away from the window.
    DownloadCheckRequest request;
    request.imagePath = path;
    m_checker.start(request);
}

void ImageCheckController::checked(const DownloadCheckResult &result, const DownloadChecker::Stamp &stamp)
{
    // The result and stamp are stored before the early return, so the burn-time questions can
    // still see a check that shows nothing.
    m_result = result;
    m_stamp = stamp;
    // Nothing of the publisher's beside the image: nothing to say.
    if (result.checksum == DownloadCheckResult::Checksum::NoSums &&
        result.imageSignature.state == SignatureVerdict::State::None)
        return;
    const DownloadCheckWords::Line line = DownloadCheckWords::shortLine(result);
    m_page.showImageCheckResult(line.text, toneOf(line.tone), DownloadCheckWords::lines(result));
}

const DownloadCheckResult *ImageCheckController::resultFor(const QString &path) const
{
    // The stamp is read again now; a file changed since the check, or a different path, gets no
    // result.
    if (!m_result || DownloadChecker::stampOf(path) != m_stamp)
        return nullptr;
    return &*m_result;
}

bool ImageCheckController::AskBurnAnyway(const QString &path) const
{
    const DownloadCheckResult *result = resultFor(path);
    // With no usable result (no check yet, one still running, or a changed file), the burn goes on
    // without a question.
    if (!result || result->verdict() != DownloadCheckResult::Verdict::Damaged)
        return true;
    return ShowDangerQuestion(DownloadCheckWords::burnQuestion(*result)) == IDYES;
}

QString ImageCheckController::SignedMatchNote(const QString &path, bool stick) const
{
    const DownloadCheckResult *result = resultFor(path);
    // Empty unless a current result reports a signed match.
    if (!result || !result->signedMatch())
        return {};
    return DownloadCheckWords::signedMatchSentence(stick);
}
