/*
 * Tests a check that looks beside a downloaded disc image for a checksum list or a signature,
 * hashes the image and reports a checksum state, a signature state and an overall verdict. Each
 * Case writes its files into a temporary Folder, using a shared PgpWorld to sign them with keys of
 * different standing. It returns the image path, and the parameterised test runs
 * DownloadCheck::run on it. The test then compares the result, the words DownloadCheckWords makes
 * from it, the signer's fingerprint and the last progress count against the case. The PgpWorld is
 * built once per suite and only when gpg is available; otherwise every parameterised case is
 * skipped. Two further tests cover a cancel flag set before the run and Hasher's digests over a
 * buffer and over a length-limited file.
 */
#include "PgpWorld.h"
#include "TestSupport.h"

#include "core/DownloadCheck.h"
#include "core/DownloadCheckWords.h"
#include "engine/Hasher.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using Key = PgpWorld::Key;
using State = SignatureVerdict::State;
using Checksum = DownloadCheckResult::Checksum;
using Verdict = DownloadCheckResult::Verdict;

// An image's bytes: not all alike, so that a changed byte changes the digest.
QByteArray imageBytes(int seed)
{
    // 300 * 1024 = 307200 bytes, the size the BSD-style list's comment line states.
    QByteArray bytes(300 * 1024, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 31 + seed * 7) >> 3);
    return bytes;
}

// Digests made by Qt's own implementation: independent of the one under test.
QByteArray hexOf(const QByteArray &bytes,
                 QCryptographicHash::Algorithm algorithm = QCryptographicHash::Sha256)
{
    // Lower-case hex, the form the case files write into their lists.
    return QCryptographicHash::hash(bytes, algorithm).toHex();
}

// The folder a case lays out, as a publisher's download page would be mirrored.
struct Folder
{
    // Removed with its contents when the Folder is destroyed, so each case starts from an empty
    // folder.
    QTemporaryDir dir;
    // Refers to the suite's PgpWorld, which must outlive every Folder.
    PgpWorld &world;
    QString path(const QString &name) const { return dir.filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const
    {
        TestSupport::writeAll(path(name), bytes);
    }
    QString image(const QString &name, int seed = 1) const
    {
        write(name, imageBytes(seed));
        // The full path is what layOut returns as the image to check.
        return path(name);
    }
};

struct Case
{
    const char *name;
    // Lays the case out; answers the image to check, and may fill the request's named files.
    std::function<QString(Folder &, DownloadCheckRequest &)> layOut;
    // The checksum state the run must report.
    Checksum checksum;
    // Compared with the list's signature when the result has one, otherwise with the image's own
    // signature.
    State signature; // over the list, or else over the image
    Verdict verdict;
    // Only the cases signed with Key::Own expect a certified signature.
    bool certified = false;
    // Checked only for signature states other than None and Bad, whose fingerprint the test can't
    // predict.
    Key signer = Key::Own; // whose fingerprint the verdict names, for a signature that names one
};

// Lets gtest print a failing case by its name.
std::ostream &operator<<(std::ostream &out, const Case &c)
{
    return out << c.name;
}

const Case Cases[] = {
    {"sha256sums_detached_own_key",
     [](Folder &f, DownloadCheckRequest &) {
         const QString image = f.image(QStringLiteral("distro.iso"));
         // Two spaces between digest and name are the text-mode form; the SHA-512 case below uses
         // " *", the binary mark.
         f.write(QStringLiteral("SHA256SUMS"), hexOf(imageBytes(1)) + "  distro.iso\n");
         f.world.signDetached(Key::Own, f.path(QStringLiteral("SHA256SUMS")),
                              f.path(QStringLiteral("SHA256SUMS.gpg")));
         return image;
     },
     Checksum::Matches, State::Good, Verdict::Good, true},
    {"sha512sums_binary_mark_publisher_not_certified",
     [](Folder &f, DownloadCheckRequest &) {
         const QString image = f.image(QStringLiteral("distro.iso"));
         f.write(QStringLiteral("SHA512SUMS"),
                 hexOf(imageBytes(1), QCryptographicHash::Sha512) + " *distro.iso\n");
         f.world.signDetached(Key::Publisher, f.path(QStringLiteral("SHA512SUMS")),
                              f.path(QStringLiteral("SHA512SUMS.sign")));
         return image;
     },
     Checksum::Matches, State::Good, Verdict::Good, false, Key::Publisher},
    {"bsd_checksum_clearsigned",
     [](Folder &f, DownloadCheckRequest &) {
         const QString image = f.image(QStringLiteral("Distro-Live-41.iso"));
         // A comment line with the byte count precedes the BSD-style "SHA256 (name) = digest"
         // line.
         f.write(QStringLiteral("Distro-41-x86_64-CHECKSUM"),
                 "# Distro-Live-41.iso: 307200 bytes\nSHA256 (Distro-Live-41.iso) = " + hexOf(imageBytes(1)) +
                     "\n");
         f.world.clearsign(Key::Publisher, f.path(QStringLiteral("Distro-41-x86_64-CHECKSUM")));
         return image;
     },
     Checksum::Matches, State::Good, Verdict::Good, false, Key::Publisher},
    {"image_sha256_file_checksum_only",
     [](Folder &f, DownloadCheckRequest &) {
         const QString image = f.image(QStringLiteral("tool.iso"));
         f.write(QStringLiteral("tool.iso.sha256"), hexOf(imageBytes(1)) + "  tool.iso\n");
         return image;
     },
     Checksum::Matches, State::None, Verdict::Good},
    {"image_sha512_file_with_the_digest_alone",
     [](Folder &f, DownloadCheckRequest &) {
         const QString image = f.image(QStringLiteral("tool.iso"));
         f.write(QStringLiteral("tool.iso.sha512"), hexOf(imageBytes(1), QCryptographicHash::Sha512) + "\n");
         return image;
     },
     Checksum::Matches, State::None, Verdict::Good},
    {"sha256sums_txt_armoured_signature",
     [](Folder &f, DownloadCheckRequest &) {
         const QString image = f.image(QStringLiteral("tool.iso"));
         f.write(QStringLiteral("sha256sums.txt"), hexOf(imageBytes(1)) + "  tool.iso\n");
         f.world.signDetached(Key::Publisher, f.path(QStringLiteral("sha256sums.txt")),
                              f.path(QStringLiteral("sha256sums.txt.asc")), true);
         return image;
     },
     Checksum::Matches, State::Good, Verdict::Good, false, Key::Publisher},
    {"image_with_one_byte_changed",
     [](Folder &f, DownloadCheckRequest &) {
         QByteArray bytes = imageBytes(1);
         f.write(QStringLiteral("SHA256SUMS"), hexOf(bytes) + "  distro.iso\n");
         f.world.signDetached(Key::Own, f.path(QStringLiteral("SHA256SUMS")),
                              f.path(QStringLiteral("SHA256SUMS.gpg")));
         // The list and its signature were made over the good bytes, so the signature stays Good
         // while the image's digest no longer matches: Mismatch, and the verdict is Damaged.
         bytes[100000] = char(bytes[100000] ^ 1);
         f.write(QStringLiteral("distro.iso"), bytes);
         return f.path(QStringLiteral("distro.iso"));
     },
     Checksum::Mismatch, State::Good, Verdict::Damaged, true},
    {"sums_with_one_byte_changed_under_good_signature",
     [](Folder &f, DownloadCheckRequest &) {
         const QString image = f.image(QStringLiteral("distro.iso"));
         QByteArray sums = hexOf(imageBytes(1)) + "  distro.iso\n" + hexOf(imageBytes(2)) + "  other.iso\n";
         f.write(QStringLiteral("SHA256SUMS"), sums);
         f.world.signDetached(Key::Own, f.path(QStringLiteral("SHA256SUMS")),
                              f.path(QStringLiteral("SHA256SUMS.gpg")));
         // sums ends "other.iso\n"; size - 1 is the newline, size - 2 the final 'o', size - 3 the
         // 's', so the name becomes "other.ixo". The signature over the old list turns Bad, which
         // alone makes the verdict Damaged.
         sums[sums.size() - 3] = 'x'; // "other.ixo": the image's own line still matches
         f.write(QStringLiteral("SHA256SUMS"), sums);
         return image;
     },
     Checksum::Matches, State::Bad, Verdict::Damaged},
    {"key_not_in_keyring",
     [](Folder &f, DownloadCheckRequest &) {
         const QString image = f.image(QStringLiteral("distro.iso"));
         f.write(QStringLiteral("SHA256SUMS"), hexOf(imageBytes(1)) + "  distro.iso\n");
         f.world.signDetached(Key::Stranger, f.path(QStringLiteral("SHA256SUMS")),
                              f.path(QStringLiteral("SHA256SUMS.gpg")));
         return image;
     },
     Checksum::Matches, State::NoPublicKey, Verdict::Good, false, Key::Stranger},
    {"key_from_named_keyring_file",
     [](Folder &f, DownloadCheckRequest &request) {
         const QString image = f.image(QStringLiteral("distro.iso"));
         f.write(QStringLiteral("SHA256SUMS"), hexOf(imageBytes(1)) + "  distro.iso\n");
         f.world.signDetached(Key::Stranger, f.path(QStringLiteral("SHA256SUMS")),
                              f.path(QStringLiteral("SHA256SUMS.gpg")));
         // A keyring holding the stranger's key turns the NoPublicKey of the previous case into
         // Good.
         request.keyringFile = f.world.strangerKeyring();
         return image;
     },
     Checksum::Matches, State::Good, Verdict::Good, false, Key::Stranger},
    {"expired_key",
     [](Folder &f, DownloadCheckRequest &) {
         const QString image = f.image(QStringLiteral("distro.iso"));
         f.write(QStringLiteral("SHA256SUMS"), hexOf(imageBytes(1)) + "  distro.iso\n");
         f.world.signDetached(Key::Expired, f.path(QStringLiteral("SHA256SUMS")),
                              f.path(QStringLiteral("SHA256SUMS.gpg")));
         // An expired key still leaves the verdict Good, unlike the revoked key below, which makes
         // it Damaged.
         return image;
     },
     Checksum::Matches, State::KeyExpired, Verdict::Good, false, Key::Expired},
    {"revoked_key",
     [](Folder &f, DownloadCheckRequest &) {
         const QString image = f.image(QStringLiteral("distro.iso"));
         f.write(QStringLiteral("SHA256SUMS"), hexOf(imageBytes(1)) + "  distro.iso\n");
         f.world.signDetached(Key::Revoked, f.path(QStringLiteral("SHA256SUMS")),
                              f.path(QStringLiteral("SHA256SUMS.gpg")));
         return image;
     },
     Checksum::Matches, State::KeyRevoked, Verdict::Damaged, false, Key::Revoked},
    {"two_images_in_one_list",
     [](Folder &f, DownloadCheckRequest &) {
         // desktop.iso is written but not checked; server.iso's line comes second in the list.
         f.image(QStringLiteral("desktop.iso"), 2);
         const QString image = f.image(QStringLiteral("server.iso"), 3);
         f.write(QStringLiteral("SHA256SUMS"),
                 hexOf(imageBytes(2)) + " *desktop.iso\n" + hexOf(imageBytes(3)) + " *server.iso\n");
         return image;
     },
     Checksum::Matches, State::None, Verdict::Good},
    {"name_with_spaces_named_list",
     [](Folder &f, DownloadCheckRequest &request) {
         const QString image = f.image(QStringLiteral("my  live image.iso"));
         f.write(QStringLiteral("checksums"),
                 "./my  live image.iso\n" + hexOf(imageBytes(1)) + "  ./my  live image.iso\n");
         request.sumsPath = f.path(QStringLiteral("checksums"));
         return image;
     },
     Checksum::Matches, State::None, Verdict::Good},
    {"crlf_list",
     [](Folder &f, DownloadCheckRequest &) {
         const QString image = f.image(QStringLiteral("distro.iso"));
         // CRLF line endings; the first line names another image with another digest.
         f.write(QStringLiteral("SHA256SUMS"),
                 hexOf(imageBytes(9)) + "  a.iso\r\n" + hexOf(imageBytes(1)) + "  distro.iso\r\n");
         return image;
     },
     Checksum::Matches, State::None, Verdict::Good},
    {"list_names_another_file_only",
     [](Folder &f, DownloadCheckRequest &) {
         const QString image = f.image(QStringLiteral("distro.iso"));
         // The only line names distro-2.iso, so the image is NotListed and there is nothing to
         // check.
         f.write(QStringLiteral("SHA256SUMS"), hexOf(imageBytes(1)) + "  distro-2.iso\n");
         return image;
     },
     Checksum::NotListed, State::None, Verdict::NothingToCheck},
    {"unsigned_line_after_clearsigned_block_does_not_count",
     [](Folder &f, DownloadCheckRequest &) {
         const QString image = f.image(QStringLiteral("distro.iso"));
         f.write(QStringLiteral("Distro-CHECKSUM"), "SHA256 (other.iso) = " + hexOf(imageBytes(2)) + "\n");
         f.world.clearsign(Key::Own, f.path(QStringLiteral("Distro-CHECKSUM")));
         // The distro.iso line is appended after the clearsigned block, which covers only
         // other.iso; the case expects it to be ignored, giving NotListed and no signature state.
         f.write(QStringLiteral("Distro-CHECKSUM"),
                 TestSupport::readAll(f.path(QStringLiteral("Distro-CHECKSUM"))) +
                     "SHA256 (distro.iso) = " + hexOf(imageBytes(1)) + "\n");
         return image;
     },
     Checksum::NotListed, State::None, Verdict::NothingToCheck},
    {"nothing_beside_the_image",
     [](Folder &f, DownloadCheckRequest &) { return f.image(QStringLiteral("distro.iso")); },
     Checksum::NoSums, State::None, Verdict::NothingToCheck},
    {"detached_signature_over_the_image",
     [](Folder &f, DownloadCheckRequest &) {
         const QString image = f.image(QStringLiteral("distro.iso"));
         // No list at all: the signature is over the image itself, so it is read from
         // imageSignature.
         f.world.signDetached(Key::Publisher, image, image + QStringLiteral(".sig"));
         return image;
     },
     Checksum::NoSums, State::Good, Verdict::Good, false, Key::Publisher},
};

class DownloadCheckCases : public testing::TestWithParam<Case>
{
protected:
    // Leaves s_world null when gpg is missing, which makes every case skip.
    static void SetUpTestSuite()
    {
        if (PgpWorld::gpgAvailable())
            s_world = std::make_unique<PgpWorld>();
    }
    static void TearDownTestSuite() { s_world.reset(); }
    static std::unique_ptr<PgpWorld> s_world;
};
std::unique_ptr<PgpWorld> DownloadCheckCases::s_world;

TEST_P(DownloadCheckCases, SaysWhatWasProven)
{
    if (!s_world)
        GTEST_SKIP() << "gpg is not installed";
    ASSERT_TRUE(s_world->ready()) << qPrintable(s_world->error());
    const Case &c = GetParam();
    Folder folder {QTemporaryDir(), *s_world};
    DownloadCheckRequest request;
    // layOut may fill other request fields before imagePath is set from its return value.
    request.imagePath = c.layOut(folder, request);
    const std::atomic<bool> cancel {false};
    qint64 lastDone = 0;
    const DownloadCheckResult result =
        DownloadCheck::run(request, cancel, [&lastDone](int64_t done, int64_t) { lastDone = done; });
    const QString words = DownloadCheckWords::lines(result).join(QLatin1Char('\n'));
    EXPECT_EQ(result.checksum, c.checksum) << qPrintable(words);
    // Same choice as the Case's signature field: the list's signature first, the image's
    // otherwise.
    const SignatureVerdict &signature =
        result.sumsSignature.state != State::None ? result.sumsSignature : result.imageSignature;
    EXPECT_EQ(signature.state, c.signature) << qPrintable(words);
    EXPECT_EQ(result.verdict(), c.verdict) << qPrintable(words);
    EXPECT_EQ(signature.certified, c.certified) << qPrintable(words);
    // signedMatch must hold exactly when the verdict is Good under a Good signature.
    EXPECT_EQ(result.signedMatch(), c.verdict == Verdict::Good && c.signature == State::Good);
    if (c.signature != State::None && c.signature != State::Bad) {
        const QString fingerprint = s_world->fingerprint(c.signer);
        // The last 16 hex digits are the key ID, all a missing-key report can name; the full
        // fingerprint is compared only for a Good signature.
        EXPECT_EQ(signature.fingerprint.right(16), fingerprint.right(16)) << qPrintable(words);
        if (c.signature == State::Good) {
            EXPECT_EQ(signature.fingerprint, fingerprint);
        }
    }
    if (c.checksum == Checksum::Matches || c.checksum == Checksum::Mismatch) {
        // Only cases where the image was hashed against a listed digest must report progress up to
        // the file's size.
        EXPECT_EQ(lastDone, QFileInfo(request.imagePath).size());
    }
    // The words never claim more than the verdict.
    if (c.checksum != Checksum::Matches) {
        // The leading space keeps "does NOT match" from tripping this check.
        EXPECT_FALSE(words.contains(QLatin1String(" matches"))) << qPrintable(words);
    }
    if (c.checksum == Checksum::Mismatch) {
        EXPECT_TRUE(words.contains(QLatin1String("does NOT match"))) << qPrintable(words);
    }
    if (c.signature == State::None && c.checksum == Checksum::Matches) {
        EXPECT_TRUE(words.contains(QLatin1String("checksum only"))) << qPrintable(words);
    }
    if (c.signature == State::NoPublicKey) {
        EXPECT_TRUE(words.contains(QStringLiteral("No public key for key ID ") +
                                   s_world->fingerprint(c.signer).right(16)))
            << qPrintable(words);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, DownloadCheckCases, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case> &row) { return std::string(row.param.name); });

TEST(DownloadCheck, CancelledCheckSaysSo)
{
    QTemporaryDir dir;
    TestSupport::writeAll(dir.filePath(QStringLiteral("a.iso")), imageBytes(1));
    TestSupport::writeAll(dir.filePath(QStringLiteral("SHA256SUMS")), hexOf(imageBytes(1)) + "  a.iso\n");
    // Set before the run starts, so the check stops before any verdict other than Cancelled.
    const std::atomic<bool> cancel {true};
    DownloadCheckRequest request;
    request.imagePath = dir.filePath(QStringLiteral("a.iso"));
    const DownloadCheckResult result = DownloadCheck::run(request, cancel);
    EXPECT_EQ(result.verdict(), Verdict::Cancelled);
}

TEST(Hasher, KnownDigestsAndLengths)
{
    Hasher sha(Hasher::Algorithm::Sha256);
    sha.add("abc", 3);
    // The well-known SHA-256 digest of "abc".
    EXPECT_EQ(sha.result().toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    TestSupport::writeAll(path, imageBytes(4));
    const std::atomic<bool> cancel {false};
    // A device is read over the image's length only; a file shorter than that is an error.
    const Hasher::FileResult part = Hasher::hashFile(path, Hasher::Algorithm::Sha512, 1000, cancel);
    EXPECT_EQ(part.digest.toHex(), hexOf(imageBytes(4).left(1000), QCryptographicHash::Sha512));
    // 400 KiB is more than the 300 KiB file holds, so the result has no digest and carries error
    // text.
    const Hasher::FileResult tooLong = Hasher::hashFile(path, Hasher::Algorithm::Sha1, 400 * 1024, cancel);
    EXPECT_TRUE(tooLong.digest.isEmpty());
    EXPECT_FALSE(tooLong.error.isEmpty());
}

} // namespace
