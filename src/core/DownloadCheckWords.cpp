/*
 * Puts a DownloadCheckResult into English and never claims more than the result shows. lines()
 * builds one sentence for the checksum, then one for each signature that was looked at.
 * shortLine() takes its tone from verdict() and gives a single line. burnQuestion() joins the full
 * sentences and asks its question after them. The helpers in the anonymous namespace shorten
 * paths, key IDs and fingerprints, so the list's signature and the image's signature are worded
 * the same way in both forms.
 */
#include "core/DownloadCheckWords.h"

#include <QFileInfo>

namespace DownloadCheckWords {

namespace {

using State = SignatureVerdict::State;
using Checksum = DownloadCheckResult::Checksum;

// Only the last path component is shown, and an empty path gives an empty name.
QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

// The last 16 hex digits of a fingerprint: what gpg calls the long key ID.
QString keyIdOf(const QString &fingerprint)
{
    // A 40-digit fingerprint keeps its last 16 digits. A fingerprint of 16 characters or fewer, an
    // empty one included, comes back unchanged.
    return fingerprint.size() > 16 ? fingerprint.right(16) : fingerprint;
}

// The fingerprint in groups of four, as gpg shows it.
QString grouped(const QString &fingerprint)
{
    QString out;
    // Example: "ABCD1234EF" gives "ABCD 1234 EF". A space goes before every group but the first,
    // and the last group may be short.
    for (qsizetype i = 0; i < fingerprint.size(); i += 4)
        out += (i ? QStringLiteral(" ") : QString()) + fingerprint.mid(i, 4);
    return out;
}

QString keyWords(const SignatureVerdict &signature)
{
    // An empty user ID reads "a key", so the sentence still reads right when the key's owner has
    // no name.
    QString who =
        signature.userId.isEmpty() ? QStringLiteral("a key") : QStringLiteral("\"%1\"").arg(signature.userId);
    return QStringLiteral("%1, key fingerprint %2").arg(who, grouped(signature.fingerprint));
}

QString signatureSentence(const SignatureVerdict &signature, const QString &what)
{
    const QString file = nameOf(signature.signaturePath);
    // lines() calls this only for a state other than None, so the empty string for None is never
    // added to its output.
    switch (signature.state) {
    case State::None:
        return {};
    case State::Good: {
        QString text =
            QStringLiteral("Good signature on %1 (%2) by %3.").arg(what, file, keyWords(signature));
        // The named keyring is tested first. A key from a keyring the user gave is reported as
        // such even when it is also certified, and only without a keyring does certification
        // choose the advice.
        if (!signature.keyringFile.isEmpty())
            text += QStringLiteral(" The key comes from the keyring %1, which you named.")
                        .arg(signature.keyringFile);
        else if (signature.certified)
            text += QStringLiteral(" You have certified this key.");
        else
            text +=
                QStringLiteral(" You have not certified this key: compare its fingerprint with the one the "
                               "publisher gives.");
        return text;
    }
    case State::Bad:
        return QStringLiteral("BAD signature on %1 (%2): it was changed after it was signed. Do not use it.")
            .arg(what, file);
    case State::NoPublicKey:
        return QStringLiteral(
                   "No public key for key ID %1, so the signature on %2 (%3) could not be checked: "
                   "get the publisher's key (gpg --recv-keys %4, or its key file with --keyring), "
                   "compare its fingerprint with the one the publisher gives, and check again.")
            .arg(keyIdOf(signature.fingerprint), what, file, signature.fingerprint);
    case State::KeyExpired:
        return QStringLiteral(
                   "The signature on %1 (%2) is by %3, which has expired: it proves nothing today.")
            .arg(what, file, keyWords(signature));
    case State::KeyRevoked:
        return QStringLiteral(
                   "The signature on %1 (%2) is by %3, which its owner has REVOKED: do not trust it.")
            .arg(what, file, keyWords(signature));
    case State::Failed:
        return QStringLiteral("The signature %1 could not be checked: %2").arg(file, signature.error);
    case State::Cancelled:
        return QStringLiteral("The signature check was cancelled.");
    }
    // This is reached only for a value outside the enumerators, and it gives no sentence.
    return {};
}

QString hashedName(const DownloadCheckResult &result)
{
    return nameOf(result.hashedPath);
}

} // namespace

QStringList lines(const DownloadCheckResult &result)
{
    QStringList out;
    const QString algorithm = Hasher::nameOf(result.algorithm);
    const QString sums = nameOf(result.sumsPath);
    switch (result.checksum) {
    case Checksum::NoSums:
        out << QStringLiteral("No checksum list found beside the image.");
        break;
    case Checksum::NotListed:
        out << QStringLiteral("%1: not listed in %2.").arg(hashedName(result), sums);
        break;
    case Checksum::Matches:
        out << QStringLiteral("%1 of %2 matches %3.").arg(algorithm, hashedName(result), sums);
        break;
    case Checksum::Mismatch:
        out << QStringLiteral("%1 of %2 does NOT match %3: the file is damaged or another version.")
                   .arg(algorithm, hashedName(result), sums);
        break;
    case Checksum::Failed:
        out << result.error;
        break;
    case Checksum::Cancelled:
        out << QStringLiteral("The check was cancelled.");
        // A cancelled check gives only this line: no signature sentence follows it.
        return out;
    }
    // The list's signature is spoken of only when a list was used and its checksum was decided.
    // NotListed sets sumsPath but is left out here, and so are NoSums and Failed.
    if (!result.sumsPath.isEmpty() &&
        (result.checksum == Checksum::Matches || result.checksum == Checksum::Mismatch)) {
        if (result.sumsSignature.state == State::None)
            out << QStringLiteral("No signature found: checksum only. It shows the file is intact, not who "
                                  "published it.");
        else
            out << signatureSentence(result.sumsSignature, sums);
    }
    // The image's own signature is reported whatever the checksum was, named after the hashed
    // file, which may be the device read back.
    if (result.imageSignature.state != State::None)
        out << signatureSentence(result.imageSignature, hashedName(result));
    return out;
}

Line shortLine(const DownloadCheckResult &result)
{
    const QString algorithm = Hasher::nameOf(result.algorithm);
    const QString sums = nameOf(result.sumsPath);
    const SignatureVerdict &image = result.imageSignature;
    // The list's signature is shown when there is one, otherwise the image's. So a good line may
    // rest on either.
    const SignatureVerdict &signature =
        result.sumsSignature.state != State::None ? result.sumsSignature : image;
    // The verdict decides first, and only Good falls through to the signature switch below.
    switch (result.verdict()) {
    case DownloadCheckResult::Verdict::Cancelled:
        return {QStringLiteral("Check cancelled"), Line::Tone::Plain};
    case DownloadCheckResult::Verdict::Failed:
        return {QStringLiteral("Could not check: %1").arg(result.error), Line::Tone::Caution};
    case DownloadCheckResult::Verdict::NothingToCheck:
        // NotListed names the list that was looked at. Any other cause gets the generic words.
        return {result.checksum == Checksum::NotListed ? QStringLiteral("Not listed in %1").arg(sums)
                                                       : QStringLiteral("Nothing to check against"),
                Line::Tone::Caution};
    case DownloadCheckResult::Verdict::Damaged:
        if (result.checksum == Checksum::Mismatch)
            return {
                QStringLiteral("%1 does NOT match: the file is damaged or another version").arg(algorithm),
                Line::Tone::Bad};
        // A Damaged verdict without a mismatch comes from a signature. A revoked key is looked for
        // on both signatures, and otherwise the line names a BAD signature on the list, or on "the
        // image" when there is no list name.
        if (signature.state == State::KeyRevoked || image.state == State::KeyRevoked)
            return {QStringLiteral("Signed by a REVOKED key: do not trust it"), Line::Tone::Bad};
        return {
            QStringLiteral("BAD signature on %1").arg(sums.isEmpty() ? QStringLiteral("the image") : sums),
            Line::Tone::Bad};
    case DownloadCheckResult::Verdict::Good:
        break;
    }
    // The line is short: the list's name and the key's fingerprint are in the full words.
    const QString match = result.checksum == Checksum::Matches ? QStringLiteral("%1 matches").arg(algorithm)
                                                               : QStringLiteral("Image signature good");
    switch (signature.state) {
    case State::Good: {
        // A user ID such as "Release Key" followed by " <" and a mail address is cut to "Release
        // Key". With no user ID, the long key ID stands in. The test mail > 0 leaves the ID whole
        // when " <" is at its very start.
        QString who = signature.userId.isEmpty() ? keyIdOf(signature.fingerprint) : signature.userId;
        if (const qsizetype mail = who.indexOf(QLatin1String(" <")); mail > 0)
            who.truncate(mail);
        // Unlike the full sentence, this checks certification before the keyring. A certified key
        // or a named keyring gives the Good tone, and a key that is neither gives Caution.
        return {QStringLiteral("%1, signed by %2%3")
                    .arg(match, who,
                         signature.certified ? QStringLiteral(" (certified)")
                             : signature.keyringFile.isEmpty()
                             ? QStringLiteral(" (key not certified by you)")
                             : QStringLiteral(" (key from %1)").arg(nameOf(signature.keyringFile))),
                signature.certified || !signature.keyringFile.isEmpty() ? Line::Tone::Good
                                                                        : Line::Tone::Caution};
    }
    case State::NoPublicKey:
        return {
            QStringLiteral("%1, but no public key for key ID %2").arg(match, keyIdOf(signature.fingerprint)),
            Line::Tone::Caution};
    case State::KeyExpired:
        return {QStringLiteral("%1, but signed by an expired key").arg(match), Line::Tone::Caution};
    case State::Failed:
        return {QStringLiteral("%1, but the signature could not be checked").arg(match), Line::Tone::Caution};
    default:
        // Every other state, None among them, is worded as a checksum alone.
        return {QStringLiteral("%1 %2 (checksum only: no signature)").arg(match, sums), Line::Tone::Caution};
    }
}

QString signedMatchSentence(bool stick)
{
    // A stick is read back over every byte of the image; a disc's read-back compares the image's files.
    return stick ? QStringLiteral("The stick now matches the publisher's signed checksum.")
                 : QStringLiteral("Every file on the disc matches the image, and the image matches the "
                                  "publisher's signed checksum.");
}

QString burnQuestion(const DownloadCheckResult &result)
{
    // One sentence per line, then a blank line before the question.
    return lines(result).join(QLatin1Char('\n')) + QStringLiteral("\n\nBurn this image all the same?");
}

} // namespace DownloadCheckWords
