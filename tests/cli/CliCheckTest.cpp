/*
 * Runs the command-line tool's check and burn --check against a download folder built for each
 * test: a 150-block image, a SHA256SUMS naming it and a detached signature by a key from a shared
 * PgpWorld. The world is made once per suite, and only when gpg is installed; without it every
 * test is skipped. The tests expect exit status 0 for a match, 3 for damage and 4 when the file is
 * not listed. A damaged image is never burnt, and a burnt disc is checked against the same list.
 */
#include "CliRunner.h"
#include "PgpWorld.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray imageBytes()
{
    // 150 blocks of 2048 bytes gives 307200 bytes. Each byte is the low 8 bits of (i*13)>>2, e.g.
    // i=4 gives 52>>2=13, so every call yields identical bytes for the hash.
    QByteArray bytes(150 * 2048, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 13 >> 2);
    return bytes;
}

// A download folder: the image, SHA256SUMS naming it and the list's signature by a certified key; and
// a virtual drive to burn it to.
class CliCheck : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // When gpg is missing, s_world stays null and SetUp skips every test instead of failing
        // it.
        if (PgpWorld::gpgAvailable())
            s_world = std::make_unique<PgpWorld>();
    }
    static void TearDownTestSuite() { s_world.reset(); }

    void SetUp() override
    {
        if (!s_world)
            GTEST_SKIP() << "gpg is not installed";
        // The world can exist without being ready when building its keys failed; error() gives the
        // reason.
        ASSERT_TRUE(s_world->ready()) << qPrintable(s_world->error());
        image = work.filePath(QStringLiteral("distro.iso"));
        TestSupport::writeAll(image, imageBytes());
        sums = work.filePath(QStringLiteral("SHA256SUMS"));
        // Hash, two spaces, then the name: the sha256sum line layout that check reads.
        TestSupport::writeAll(sums,
                              QCryptographicHash::hash(imageBytes(), QCryptographicHash::Sha256).toHex() +
                                  "  distro.iso\n");
        // The signature sits beside the list as SHA256SUMS.gpg, the name that the good-signature
        // line reports.
        s_world->signDetached(PgpWorld::Key::Own, sums, sums + QStringLiteral(".gpg"));
        disc = work.filePath(QStringLiteral("disc.img"));
        // The virtual-drive spec is a file path and a size, here a 64M disc file, and is handed to
        // CliRunner::run.
        drives = disc + QStringLiteral("=64M");
    }
    void changeImageByte()
    {
        QByteArray bytes = imageBytes();
        // Flipping the low bit of byte 5000, well inside the 307200 bytes, makes the hash differ
        // from the list.
        bytes[5000] = char(bytes[5000] ^ 1);
        TestSupport::writeAll(image, bytes);
    }

    static std::unique_ptr<PgpWorld> s_world;
    QTemporaryDir work;
    QString image, sums, disc, drives;
};
// A single instance for the whole suite, reset in TearDownTestSuite.
std::unique_ptr<PgpWorld> CliCheck::s_world;

TEST_F(CliCheck, ExitStatusSaysGoodDamagedOrNothing)
{
    const CliRunner::Result good =
        CliRunner::run({QStringLiteral("check"), image, QStringLiteral("--quiet")});
    EXPECT_EQ(good.exitCode, 0) << good.err.toStdString();
    ASSERT_EQ(good.outLines().size(), 2) << good.out.toStdString();
    EXPECT_EQ(good.outLines().at(0), QStringLiteral("SHA256 of distro.iso matches SHA256SUMS."));
    EXPECT_TRUE(
        good.outLines().at(1).startsWith(QStringLiteral("Good signature on SHA256SUMS (SHA256SUMS.gpg) by "
                                                        "\"Own Key <own@example.org>\"")))
        << good.out.toStdString();
    // The signature line ends by stating that the own key has certified the signer.
    EXPECT_TRUE(good.outLines().at(1).endsWith(QStringLiteral("You have certified this key.")));

    changeImageByte();
    const CliRunner::Result damaged =
        CliRunner::run({QStringLiteral("check"), image, QStringLiteral("--quiet")});
    EXPECT_EQ(damaged.exitCode, 3);
    EXPECT_EQ(damaged.outLines().value(0),
              QStringLiteral(
                  "SHA256 of distro.iso does NOT match SHA256SUMS: the file is damaged or another version."));

    // The user's own list, naming another file only: nothing to check against.
    const QString other = work.filePath(QStringLiteral("other.sha256"));
    // 64 'a' characters make a well-formed hex field, so the list parses but names only other.iso.
    TestSupport::writeAll(other, QByteArray(64, 'a') + "  other.iso\n");
    const CliRunner::Result nothing = CliRunner::run(
        {QStringLiteral("check"), image, QStringLiteral("--sums"), other, QStringLiteral("--quiet")});
    // Status 4 means there was nothing to compare against, which is kept apart from 3 for a
    // mismatch.
    EXPECT_EQ(nothing.exitCode, 4);
    EXPECT_EQ(nothing.outLines(), QStringList {QStringLiteral("distro.iso: not listed in other.sha256.")});
}

TEST_F(CliCheck, BurnCheckRefusesADamagedImageAndTheDiscIsCheckedAfter)
{
    changeImageByte();
    const CliRunner::Result refused =
        CliRunner::run({QStringLiteral("burn"), image, QStringLiteral("--check"), QStringLiteral("--yes"),
                        QStringLiteral("--quiet")},
                       drives);
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_TRUE(refused.outLines().contains(QStringLiteral("Nothing was burnt.")))
        << refused.out.toStdString();
    // The disc file may be missing or empty; either one shows that nothing was written.
    EXPECT_FALSE(QFileInfo(disc).exists() && QFileInfo(disc).size() > 0);

    // Restoring the original bytes makes the image match SHA256SUMS again.
    TestSupport::writeAll(image, imageBytes());
    const CliRunner::Result burnt = CliRunner::run({QStringLiteral("burn"), image, QStringLiteral("--check"),
                                                    QStringLiteral("--yes"), QStringLiteral("--quiet")},
                                                   drives);
    ASSERT_EQ(burnt.exitCode, 0) << burnt.err.toStdString();
    EXPECT_TRUE(burnt.outLines().contains(QStringLiteral("Writing is complete!")));

    const CliRunner::Result disc1 =
        CliRunner::run({QStringLiteral("check"), image, QStringLiteral("--device"), QStringLiteral("D"),
                        QStringLiteral("--quiet")},
                       drives);
    EXPECT_EQ(disc1.exitCode, 0) << disc1.err.toStdString();
    EXPECT_EQ(disc1.outLines().value(0), QStringLiteral("SHA256 of disc.img matches SHA256SUMS."));

    QByteArray onDisc = TestSupport::readAll(disc);
    // A single flipped bit in the disc's data must turn the disc check into status 3.
    onDisc[100] = char(onDisc[100] ^ 1);
    TestSupport::writeAll(disc, onDisc);
    const CliRunner::Result disc2 =
        CliRunner::run({QStringLiteral("check"), image, QStringLiteral("--device"), QStringLiteral("D"),
                        QStringLiteral("--quiet")},
                       drives);
    EXPECT_EQ(disc2.exitCode, 3) << disc2.out.toStdString();
}

} // namespace
