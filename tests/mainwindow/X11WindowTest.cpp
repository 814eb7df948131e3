/*
 * Checks on a live X server that the main form's window shape lets a window behind it show
 * through, and that real pointer motion drives a button's hover state and the picture strip's
 * banner. SetUp skips unless the platform is xcb. It then shows a full-screen red window, shows
 * the form over it, and waits for both to be exposed. Each test then grabs the whole screen and
 * compares pixels, at global positions taken from the form's or a button's origin, with the skin
 * image or the button's picture.
 */
#include "MainFormFixture.h"

#include "TestSupport.h"
#include "mainwindow/PictureStrip.h"
#include "widgets/TsuiImageButton.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <memory>

namespace {

// Runs on a real X server (xvfb-run): the window system itself cuts the shape and sends the pointer.
class RealWindow : public MainFormFixture
{
protected:
    void SetUp() override
    {
        // The skip comes before MainFormFixture::SetUp, so no form is built on any other platform.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        MainFormFixture::SetUp();
        // A red window behind the program shows through everything outside its shape.
        m_behind = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        QPalette p = m_behind->palette();
        p.setColor(QPalette::Window, Qt::red);
        m_behind->setPalette(p);
        m_behind->setAutoFillBackground(true);
        m_behind->setGeometry(QGuiApplication::primaryScreen()->geometry());
        m_behind->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_behind.get()));
        // The form is shown only once the red window is exposed, so it is mapped second and over
        // it.
        m_form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
        // Extra settling time after exposure, before any test grabs the screen.
        QTest::qWait(300);
    }

    // Window id 0 grabs the whole screen, so pixels are in global coordinates and include the red
    // window wherever the form is cut away.
    QImage screen() const { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

    std::unique_ptr<QWidget> m_behind;
};

TEST_F(RealWindow, BlackCornersAndTheLastColumnShowTheWindowBehind)
{
    const QImage skin(QStringLiteral(KESTRANE_PROGRAM_DIR "/Image/Skin.png"));
    const QImage shot = screen();
    const QPoint origin = m_form->mapToGlobal(QPoint(0, 0));
    // Each point, offset from the form's global origin, lies outside the form's shape and must
    // show pure red.
    for (QPoint outside : {QPoint(0, 0), QPoint(717, 0), QPoint(0, 462), QPoint(717, 462), QPoint(717, 231)})
        EXPECT_EQ(shot.pixelColor(origin + outside), QColor(Qt::red)) << outside.x() << "," << outside.y();
    // Points inside the shape must match the skin image at the same form-local position, so the
    // form draws the skin unscaled from its origin.
    for (QPoint frame : {QPoint(4, 231), QPoint(359, 2), QPoint(359, 455), QPoint(713, 300)})
        EXPECT_EQ(shot.pixel(origin + frame), skin.pixel(frame)) << frame.x() << "," << frame.y();
}

TEST_F(RealWindow, ThePointerOverAButtonLightsItAndShowsItsBanner)
{
    TsuiImageButton *about = frame("suiImageButton8");
    // The pointer is parked on the form away from the button first, so the next move is a real
    // entry into the button.
    QCursor::setPos(m_form->mapToGlobal(QPoint(300, 20)));
    QCursor::setPos(about->mapToGlobal(about->rect().center()));
    // Polls for up to 3000 ms because the enter event comes from the X server asynchronously.
    ASSERT_TRUE(TestSupport::waitFor([&] { return about->isHover(); }, 3000));
    EXPECT_EQ(m_form->pictureStrip()->visibleBanner(), m_form->pictureStrip()->ImgAbout);
    QTest::qWait(100);

    // The screen shows the pointer-on picture where it is not cut out.
    const QImage shot = screen();
    const QImage lit = about->PicMouseOn().bitmap();
    const QPoint origin = about->mapToGlobal(QPoint(0, 0));
    const QPoint probe(66, 8); // on the button's face, away from its badge and text
    // Makes sure the probe pixel differs from the picture's corner pixel, so a match below cannot
    // come from both being the same colour.
    ASSERT_NE(lit.pixel(probe), lit.pixel(0, 0));
    EXPECT_EQ(shot.pixel(origin + probe), lit.pixel(probe));

    // Moving back to the parking point must clear hover and bring back the ImgCDTOISO banner.
    QCursor::setPos(m_form->mapToGlobal(QPoint(300, 20)));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !about->isHover(); }, 3000));
    EXPECT_EQ(m_form->pictureStrip()->visibleBanner(), m_form->pictureStrip()->ImgCDTOISO);
}

} // namespace
