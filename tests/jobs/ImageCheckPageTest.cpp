/*
 * Tests the burn page's image check: it reports a SHA256 match signed with the user's own key, it
 * reports a mismatch, and each verdict decides whether a burn goes ahead. The fixture writes an
 * image, a SHA256SUMS naming it and a detached signature. It then types the image's path into the
 * page and waits for the check line's accessible description. ImageCheckController's AskBurnAnyway
 * and SignedMatchNote are then asked about that same path, with message boxes routed through
 * MessageBoxSeam so that answers can be queued and shown boxes read back.
 */
#include "PgpWorld.h"
#include "TestSupport.h"

#include "app/MessageBox.h"
#include "jobs/BurnIsoPage.h"
#include "jobs/ImageCheckController.h"
#include "jobs/ImageCheckLine.h"

#include <QCryptographicHash>
#include <QFile>
#include <QIcon>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using TestSupport::control;

namespace {

// The burn page with its check: a download folder with SHA256SUMS signed by the user's own key.
class ImageCheckPage : public testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping comes first, since without gpg the world cannot be ready and the assertion
        // below would fail instead.
        if (!PgpWorld::gpgAvailable())
            GTEST_SKIP() << "gpg is not installed";
        ASSERT_TRUE(world.ready()) << qPrintable(world.error());
        bytes = QByteArray(200000, 'k');
        image = work.filePath(QStringLiteral("distro.iso"));
        TestSupport::writeAll(image, bytes);
        const QString sums = work.filePath(QStringLiteral("SHA256SUMS"));
        // The sums file follows the sha256sum layout: the hex digest, two spaces, the file name.
        TestSupport::writeAll(
            sums, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + "  distro.iso\n");
        world.signDetached(PgpWorld::Key::Own, sums, sums + QStringLiteral(".gpg"));
        MessageBoxSeam::enable();
        // Empties boxes left by earlier tests, so later isEmpty and size checks count only this
        // test's boxes.
        MessageBoxSeam::takeShown();
    }
    void TearDown() override { MessageBoxSeam::disable(); }
    // Chooses the image as the browse button does and waits for the line's words.
    bool choose(const QString &said)
    {
        control<QLineEdit>(&page, "EdtBurnISOPath")->setText(image);
        // Gives up after 30000 ms and returns false, so each caller asserts on the result.
        return TestSupport::waitFor(
            [&] { return control<QLabel>(&page, "LblImageCheck")->accessibleDescription().contains(said); },
            30000);
    }

    PgpWorld world;
    QTemporaryDir work;
    QByteArray bytes;
    QString image;
    BurnIsoPage page {QIcon()};
    ImageCheckController check {page};
};

TEST_F(ImageCheckPage, SignedMatchIsToldAtTheEndWhileTheImageStaysAsChecked)
{
    ASSERT_TRUE(choose(QStringLiteral("Good signature on SHA256SUMS")))
        << qPrintable(control<QLabel>(&page, "LblImageCheck")->accessibleDescription());
    EXPECT_TRUE(control<QLabel>(&page, "LblImageCheck")
                    ->text()
                    .startsWith(QStringLiteral("SHA256 matches, signed by Own Key (certified)")))
        << qPrintable(control<QLabel>(&page, "LblImageCheck")->text());
    EXPECT_EQ(control<QLabel>(&page, "LblImageCheck")->accessibleName(), QStringLiteral("Image check"));
    // A signed match lets the burn proceed without showing any box.
    EXPECT_TRUE(check.AskBurnAnyway(image));
    EXPECT_TRUE(MessageBoxSeam::takeShown().isEmpty());
    EXPECT_EQ(check.SignedMatchNote(image, true),
              QStringLiteral("The stick now matches the publisher's signed checksum."));

    // Changed since its check: nothing is claimed for it any more.
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("x");
    file.close();
    EXPECT_TRUE(check.SignedMatchNote(image, true).isEmpty());
}

TEST_F(ImageCheckPage, MismatchAsksBeforeTheBurnWithNoTheDefault)
{
    // Changing one byte after SHA256SUMS was written and signed keeps the signature good but
    // breaks the hash match.
    bytes[1234] = 'j';
    TestSupport::writeAll(image, bytes);
    ASSERT_TRUE(choose(QStringLiteral("does NOT match")));
    // One line: elided where the page's font makes it longer than the field, whole in the description.
    EXPECT_TRUE(
        control<QLabel>(&page, "LblImageCheck")->text().startsWith(QStringLiteral("SHA256 does NOT match")))
        << qPrintable(control<QLabel>(&page, "LblImageCheck")->text());
    // With no answer queued the box takes its default, no, so the burn is refused.
    EXPECT_FALSE(check.AskBurnAnyway(image));
    const QList<MessageBoxSeam::Shown> shown = MessageBoxSeam::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().kind, 4);
    EXPECT_TRUE(shown.first().text.endsWith(QStringLiteral("Burn this image all the same?")));
    MessageBoxSeam::setNextAnswer(IDYES);
    EXPECT_TRUE(check.AskBurnAnyway(image));
    // An image that did not match gets no note, even after a burn the user allowed.
    EXPECT_TRUE(check.SignedMatchNote(image, false).isEmpty());
}

} // namespace
