/*
 * Runs the check command, which checks an image (or the drive or device it was written to) against
 * the publisher's checksums and signature. runCheck makes sure the image file exists, turns
 * --device into a device path through devicePathOf, then hands over to checkDownload. burn also
 * calls checkDownload. checkDownload runs DownloadCheck with Ctrl+C wired to a cancel flag, prints
 * the verdict's lines and maps the verdict to an exit status, or to nothing when the image is
 * good.
 */
#include "cli/CliInterrupt.h"
#include "cli/CliProgress.h"
#include "cli/Commands.h"

#include "core/DownloadCheck.h"
#include "core/DownloadCheckWords.h"
#include "engine/Libraries.h"
#include "engine/TDVDWriterPro2.h"

#include <QFileInfo>

#include <atomic>

namespace Cli {

namespace {

// A drive letter's device, or a path given as it is (a stick's /dev/sdX, a disc image's copy).
std::optional<int> devicePathOf(const QString &device, QString &path)
{
    // An existing path wins over a drive letter, so a file named D in the working directory is
    // read as a path, not as drive D.
    const QString letter = QFileInfo::exists(device) ? QString() : driveLetterOf(device);
    if (letter.isEmpty()) {
        if (!QFileInfo::exists(device))
            return fail(QStringLiteral("%1: no such drive or device").arg(device));
        path = device;
        return std::nullopt;
    }
    // Drives are initialized before the letter is looked up, so the letter can be matched to a
    // drive that was found.
    TDVDWriterPro2 engine(TDVDWriterPro2::Instance::DVDWriterPro);
    if (!initializeDrives(engine))
        return fail(QStringLiteral("Drives Cannot be initialized...Contact support!"));
    path = DriveLetters::devicePath(letter.at(0));
    if (path.isEmpty())
        return fail(QStringLiteral("There is no drive %1:").arg(letter));
    return std::nullopt;
}

} // namespace

std::optional<int> checkDownload(const Invocation &invocation, const QString &imagePath,
                                 const QString &devicePath, bool quiet)
{
    DownloadCheckRequest request;
    request.imagePath = imagePath;
    request.sumsPath = invocation.value("sums");
    request.signaturePath = invocation.value("signature");
    request.keyringFile = invocation.value("keyring");
    request.devicePath = devicePath;
    // Each named file is checked before any hashing starts, so a mistyped --sums, --signature or
    // --keyring fails at once.
    for (const QString &named : {request.sumsPath, request.signaturePath, request.keyringFile}) {
        if (!named.isEmpty() && !QFileInfo(named).isFile())
            return fail(QStringLiteral("%1: no such file").arg(named));
    }
    std::atomic<bool> cancel {false};
    CliProgress progress(QStringLiteral("check"), quiet);
    // The handler only sets the flag that DownloadCheck is given, and it is cleared as soon as the
    // run returns, so a later Ctrl+C no longer touches this local.
    CliInterrupt::setHandler([&cancel] { cancel = true; });
    const DownloadCheckResult result = DownloadCheck::run(
        request, cancel, [&progress](int64_t done, int64_t total) { progress.update(done, total); });
    CliInterrupt::clearHandler();
    progress.finish();
    // Cancelled and failed runs say nothing through DownloadCheckWords. Every other verdict is
    // said on stdout first and only then mapped to a status.
    switch (result.verdict()) {
    case DownloadCheckResult::Verdict::Cancelled:
        return fail(QStringLiteral("The check was cancelled."), CliInterrupt::cancelledStatus());
    case DownloadCheckResult::Verdict::Failed:
        return fail(result.error);
    default:
        break;
    }
    for (const QString &line : DownloadCheckWords::lines(result))
        say(line);
    switch (result.verdict()) {
    case DownloadCheckResult::Verdict::Damaged:
        return Damaged;
    case DownloadCheckResult::Verdict::NothingToCheck:
        return NothingToVerify;
    default:
        return std::nullopt;
    }
}

int runCheck(const Invocation &invocation)
{
    // check's row takes exactly one argument and the parser enforces that count, so first() has an
    // element here.
    const QString imagePath = invocation.args.arguments.first();
    if (!QFileInfo(imagePath).isFile())
        return fail(QStringLiteral("%1: no such image file").arg(imagePath));
    QString devicePath;
    if (invocation.has("device")) {
        if (const std::optional<int> failed = devicePathOf(invocation.value("device"), devicePath))
            return *failed;
    }
    return checkDownload(invocation, imagePath, devicePath, invocation.quiet()).value_or(Success);
}

} // namespace Cli
