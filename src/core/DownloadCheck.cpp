/*
 * Checks a downloaded image against what its publisher provides. `publisherFilesFor` decides which
 * checksum lists and which image signature to use, taking the user's choices first and otherwise
 * what lies beside the image. `listedEntry` then finds the image in the first list that names it
 * and checks that list's signature. `run` hashes the image, or the given device, verifies the
 * image's own detached signature, and reports progress across both passes. `verdict` and
 * `signedMatch` fold the collected states into a single answer.
 */
#include "core/DownloadCheck.h"

#include "core/ChecksumList.h"
#include "core/PublisherFiles.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

using State = SignatureVerdict::State;

// A revoked key counts the same as a bad signature and so makes the verdict Damaged.
bool isBad(const SignatureVerdict &signature)
{
    return signature.state == State::Bad || signature.state == State::KeyRevoked;
}

struct SumsText
{
    QByteArray text;
    QString error;
};

// The size is checked before reading, and the read is also capped at `MaxSumsBytes`.
SumsText readSums(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString())};
    if (file.size() > DownloadCheck::MaxSumsBytes)
        return {{}, QStringLiteral("%1 is too large to be a checksum list").arg(path)};
    return {file.read(DownloadCheck::MaxSumsBytes), {}};
}

// The image's signature when the user named one for it: a signature named after the image signs the
// image, any other the checksum list.
bool signsImage(const QString &signaturePath, const QString &imagePath)
{
    // Only the file names are compared. For example, if ".sig" is one of the signature endings,
    // "disk.iso.sig" signs "disk.iso", while "SHA256SUMS.sig" is taken as the list's signature.
    const QString name = QFileInfo(signaturePath).fileName();
    const QString image = QFileInfo(imagePath).fileName();
    for (const char *ending : PublisherFiles::signatureEndings()) {
        if (name == image + QLatin1String(ending))
            return true;
    }
    return false;
}

// The checksum lists to look in and the image's own signature: what the user named, else what the
// publisher put beside the image.
struct PublisherChoice
{
    std::vector<PublisherFiles::SumsFile> candidates;
    QString imageSignaturePath;
};

// A list the user named replaces the search beside the image, and `found` then stays empty, so no
// image signature is found automatically. A signature the user named that does not sign the image
// becomes the signature of every candidate list.
PublisherChoice publisherFilesFor(const DownloadCheckRequest &request)
{
    PublisherChoice choice;
    PublisherFiles::Found found;
    const bool namedImageSignature =
        !request.signaturePath.isEmpty() && signsImage(request.signaturePath, request.imagePath);
    if (!request.sumsPath.isEmpty()) {
        choice.candidates.push_back({request.sumsPath,
                                     PublisherFiles::algorithmOfName(QFileInfo(request.sumsPath).fileName()),
                                     PublisherFiles::signatureBeside(request.sumsPath)});
    } else {
        found = PublisherFiles::beside(request.imagePath);
        choice.candidates = found.sums;
    }
    if (!request.signaturePath.isEmpty() && !namedImageSignature) {
        for (PublisherFiles::SumsFile &candidate : choice.candidates)
            candidate.signaturePath = request.signaturePath;
    }
    choice.imageSignaturePath = namedImageSignature ? request.signaturePath : found.imageSignaturePath;
    return choice;
}

// The image's entry in the first list that names it, that list's signature checked on the way; the
// lists looked at, the one used and a list that could not be read go into `result`.
std::optional<ChecksumList::Entry> listedEntry(const std::vector<PublisherFiles::SumsFile> &candidates,
                                               const QString &imageName, const OpenPgpCheck::Options &pgp,
                                               DownloadCheckResult &result)
{
    // Every candidate tried is counted, including unreadable ones.
    for (const PublisherFiles::SumsFile &candidate : candidates) {
        ++result.sumsFilesLooked;
        const SumsText sums = readSums(candidate.path);
        // An unreadable list records its error and the search moves on to the next list. The error
        // stays in the result unless hashing later succeeds.
        if (!sums.error.isEmpty()) {
            if (result.sumsPath.isEmpty())
                result.sumsPath = candidate.path;
            result.error = sums.error;
            continue;
        }
        // A list named after the image may give its digest alone.
        const bool namedAfterImage =
            QFileInfo(candidate.path).fileName().startsWith(imageName + QLatin1Char('.'));
        std::optional<ChecksumList::Entry> listed = ChecksumList::find(
            ChecksumList::parse(sums.text, candidate.algorithm), imageName, namedAfterImage);
        // `sumsPath` ends up as the first list looked at, unless a later list names the image, in
        // which case it is that list.
        if (result.sumsPath.isEmpty() || listed)
            result.sumsPath = candidate.path;
        if (!listed)
            continue;
        // A clearsigned list with no separate signature is verified in place. It is then parsed
        // again from gpg's signed text; if that text does not name the image, `listed` becomes
        // empty and the image counts as not listed.
        if (ChecksumList::isClearsigned(sums.text) && candidate.signaturePath.isEmpty()) {
            result.sumsSignature = OpenPgpCheck::verifyClearsigned(candidate.path, pgp);
            // What gpg read as signed counts, not what lies around it.
            if (!result.sumsSignature.signedText.isEmpty())
                listed = ChecksumList::find(
                    ChecksumList::parse(result.sumsSignature.signedText, candidate.algorithm), imageName,
                    namedAfterImage);
        } else if (!candidate.signaturePath.isEmpty()) {
            result.sumsSignature = OpenPgpCheck::verifyDetached(candidate.path, candidate.signaturePath, pgp);
        }
        return listed;
    }
    return std::nullopt;
}

} // namespace

// The order of checks decides precedence: cancellation beats everything, then any damage, then a
// hashing failure, then any good result. For example, a matching checksum from a list whose
// signature is Bad gives Damaged.
DownloadCheckResult::Verdict DownloadCheckResult::verdict() const
{
    if (checksum == Checksum::Cancelled || sumsSignature.state == State::Cancelled ||
        imageSignature.state == State::Cancelled)
        return Verdict::Cancelled;
    if (checksum == Checksum::Mismatch || isBad(sumsSignature) || isBad(imageSignature))
        return Verdict::Damaged;
    if (checksum == Checksum::Failed)
        return Verdict::Failed;
    if (checksum == Checksum::Matches || imageSignature.state == State::Good)
        return Verdict::Good;
    return Verdict::NothingToCheck;
}

// True only when the verdict is Good and either the checksum matched a list whose signature is
// good, or the image's own signature is good.
bool DownloadCheckResult::signedMatch() const
{
    if (verdict() != Verdict::Good)
        return false;
    return (checksum == Checksum::Matches && sumsSignature.state == State::Good) ||
        imageSignature.state == State::Good;
}

namespace DownloadCheck {

DownloadCheckResult run(const DownloadCheckRequest &request, const std::atomic<bool> &cancel,
                        const Progress &progress)
{
    DownloadCheckResult result;
    const QFileInfo image(request.imagePath);
    if (!image.isFile()) {
        result.checksum = DownloadCheckResult::Checksum::Failed;
        result.error = QStringLiteral("%1: no such image file").arg(request.imagePath);
        return result;
    }
    const int64_t imageBytes = image.size();
    // The given device is hashed instead of the image file, but only over the image file's length,
    // since `imageBytes` is passed to the hasher.
    result.hashedPath = request.devicePath.isEmpty() ? request.imagePath : request.devicePath;

    const PublisherChoice publisher = publisherFilesFor(request);
    const std::vector<PublisherFiles::SumsFile> &candidates = publisher.candidates;
    const QString &imageSignaturePath = publisher.imageSignaturePath;

    OpenPgpCheck::Options pgp;
    pgp.keyringFile = request.keyringFile;
    pgp.cancel = &cancel;

    // The first list that names the image is the one checked against.
    const std::optional<ChecksumList::Entry> entry = listedEntry(candidates, image.fileName(), pgp, result);
    // A cancel during the list's signature check stops the run before any hashing.
    if (result.sumsSignature.state == State::Cancelled) {
        result.checksum = DownloadCheckResult::Checksum::Cancelled;
        return result;
    }

    // Progress runs over all passes together. With both a listed digest and an image signature
    // there are two passes: hashing reports 0..N and the signature check N..2N, because `report`
    // reads `pass` by reference and the increment below shifts the later reports.
    const int passes = (entry ? 1 : 0) + (imageSignaturePath.isEmpty() ? 0 : 1);
    int pass = 0;
    auto report = [&](int64_t done, int64_t) {
        if (progress)
            progress(pass * imageBytes + done, passes * imageBytes);
    };
    if (entry) {
        result.algorithm = entry->algorithm;
        result.expected = entry->digest;
        const Hasher::FileResult hashed =
            Hasher::hashFile(result.hashedPath, entry->algorithm, imageBytes, cancel, report);
        if (hashed.cancelled) {
            result.checksum = DownloadCheckResult::Checksum::Cancelled;
            return result;
        }
        if (!hashed.error.isEmpty()) {
            result.checksum = DownloadCheckResult::Checksum::Failed;
            result.error = hashed.error;
            return result;
        }
        result.actual = hashed.digest;
        result.checksum = hashed.digest == entry->digest ? DownloadCheckResult::Checksum::Matches
                                                         : DownloadCheckResult::Checksum::Mismatch;
        // Clears any error left by an unreadable earlier list once hashing has succeeded.
        result.error.clear();
        ++pass;
    } else if (result.checksum != DownloadCheckResult::Checksum::Failed) {
        result.checksum = candidates.empty() ? DownloadCheckResult::Checksum::NoSums
                                             : DownloadCheckResult::Checksum::NotListed;
    }
    // The image's signature is checked over the hashed path even after a checksum mismatch, so
    // both results appear in the verdict.
    if (!imageSignaturePath.isEmpty()) {
        pgp.progress = report;
        pgp.signedBytes = imageBytes;
        result.imageSignature = OpenPgpCheck::verifyDetached(result.hashedPath, imageSignaturePath, pgp);
    }
    return result;
}

} // namespace DownloadCheck
