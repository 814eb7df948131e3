/*
 * Checks the main window's frame against the skin picture shipped with the program: the window's
 * outline, where each control sits, which image buttons let the skin show through, and how a form
 * built with no pictures still works. Each test uses the fixture's window and its lookups (frame,
 * control, readerList, savePath, burnPath, recorderList). The last test instead builds a second
 * window after pointing the program folder at an empty directory, so the order of those two steps
 * matters.
 */
#include "MainFormFixture.h"

#include "TestSupport.h"
#include "app/GlobalSettings.h"
#include "app/MessageBox.h"
#include "compilation/CompilationPage.h"
#include "jobs/BurnIsoPage.h"
#include "jobs/CdToIsoPage.h"
#include "jobs/TFrmConvertProcess.h"
#include "mainwindow/PictureStrip.h"
#include "mainwindow/TNotebook.h"
#include "widgets/TsuiImageButton.h"
#include "widgets/TsuiSkinForm.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>
#include <QWidget>

using TestSupport::control;

namespace {

using Frame = MainFormFixture;

TEST_F(Frame, TheWindowIsShapedByTheShippedSkin)
{
    const QImage skin(QStringLiteral(KESTRANE_PROGRAM_DIR "/Image/Skin.png"));
    // The size is asserted before the pixel loop so that every coordinate in the loop is also
    // valid for the window's mask.
    ASSERT_EQ(skin.size(), QSize(718, 463));
    EXPECT_EQ(m_form->size(), QSize(718, 463));
    EXPECT_TRUE(m_form->windowFlags().testFlag(Qt::FramelessWindowHint));

    // Inside exactly where the picture is not black, the last column never.
    const QRegion mask = m_form->mask();
    int differences = 0;
    for (int y = 0; y < skin.height(); ++y) {
        for (int x = 0; x < skin.width(); ++x) {
            // The 0xffffff mask drops alpha, so only colour decides: any non-black pixel is
            // inside, except in column 717, which stays outside even where the picture is not
            // black.
            const bool expected = x < skin.width() - 1 && (skin.pixel(x, y) & 0xffffff) != 0;
            // Differences are counted rather than asserted pixel by pixel, so a wrong mask gives
            // one failure instead of up to 718×463.
            differences += mask.contains(QPoint(x, y)) != expected;
        }
    }
    EXPECT_EQ(differences, 0);
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    // These spots pin the last-column rule: at row 231, x 717 is outside while 716 and the centre
    // are inside.
    EXPECT_FALSE(mask.contains(QPoint(717, 231)));
    EXPECT_TRUE(mask.contains(QPoint(716, 231)));
    EXPECT_TRUE(mask.contains(QPoint(359, 231)));
}

TEST_F(Frame, ControlsSitWhereTheLayoutPutsThem)
{
    TMainForm &f = *m_form;
    // Each rect is the widget's geometry relative to its parent, so page controls are measured
    // inside their page, not the window.
    const std::pair<QWidget *, QRect> rows[] = {
        {frame<TsuiSkinForm>("suiSkinForm1"), {0, 0, 718, 463}},
        {frame("suiImageButton19"), {648, 8, 26, 28}},
        {frame("suiImageButton18"), {672, 8, 26, 28}},
        {frame("suiImageButton1"), {271, 40, 70, 50}},
        {frame("suiImageButton2"), {431, 40, 70, 50}},
        {frame("suiImageButton4"), {511, 40, 70, 50}},
        {frame("suiImageButton5"), {17, 113, 132, 61}},
        {frame("suiImageButton6"), {17, 174, 132, 61}},
        {frame("suiImageButton7"), {17, 235, 132, 61}},
        {frame("suiImageButton8"), {17, 299, 132, 61}},
        {frame<TNotebook>("Notebook"), {174, 93, 524, 277}},
        {f.pictureStrip()->ImgCDTOISO, {170, 384, 500, 59}},
        {control<QLabel>(f.cdPage(), "ImgSourceDrive"), {12, 58, 135, 23}},
        {control<QLabel>(f.cdPage(), "ImgOutputIsoFile"), {44, 94, 100, 23}},
        {savePath(), {149, 96, 309, 21}},
        {control<QToolButton>(f.cdPage(), "SbtnSelSavepath"), {458, 95, 23, 22}},
        {control<TsuiImageButton>(f.cdPage(), "suiImageButton15"), {432, 238, 80, 33}},
        {control<TsuiImageButton>(f.compilationPage(), "suiImageButton9"), {23, 238, 80, 33}},
        {control<TsuiImageButton>(f.compilationPage(), "suiImageButton12"), {422, 238, 80, 33}},
        {control<QLabel>(f.burnPage(), "ImgRecorder"), {24, 56, 63, 23}},
        {burnPath(), {88, 99, 361, 21}},
        {control<QToolButton>(f.burnPage(), "SpeedButton2"), {449, 98, 23, 22}},
        {control<QProgressBar>(f.burnPage(), "PsBarWriteDisk"), {20, 212, 489, 17}},
        {control<TsuiImageButton>(f.burnPage(), "suiImageButton20"), {268, 238, 81, 33}},
        {control<TsuiImageButton>(f.burnPage(), "suiImageButton16"), {350, 238, 80, 33}},
        {control<TsuiImageButton>(f.burnPage(), "suiImageButton17"), {429, 238, 80, 33}},
    };
    for (const auto &[widget, geometry] : rows)
        EXPECT_EQ(widget->geometry(), geometry) << widget->objectName().toStdString();
    // For the reader list only the top-left corner and the width are pinned; its height is left
    // free.
    EXPECT_EQ(readerList()->geometry().topLeft(), QPoint(149, 60));
    EXPECT_EQ(readerList()->width(), 310);
    EXPECT_EQ(recorderList()->width(), 361);
    EXPECT_EQ(f.font().pointSize(), 8);

    // The buttons on the frame let the skin show through; the close button and the page buttons do not.
    for (TsuiImageButton *b : {frame("suiImageButton19"), frame("suiImageButton1"), frame("suiImageButton2"),
                               frame("suiImageButton4"), frame("suiImageButton5"), frame("suiImageButton6"),
                               frame("suiImageButton7"), frame("suiImageButton8")})
        EXPECT_TRUE(b->Transparent()) << b->objectName().toStdString();
    // These buttons paint their whole picture, with no colour treated as see-through.
    for (TsuiImageButton *b :
         {frame("suiImageButton18"), control<TsuiImageButton>(f.cdPage(), "suiImageButton15"),
          control<TsuiImageButton>(f.burnPage(), "suiImageButton20"),
          control<TsuiImageButton>(f.burnPage(), "suiImageButton16")})
        EXPECT_FALSE(b->Transparent()) << b->objectName().toStdString();
    // Nor does the progress window's Cancel, which lies over the moving animation.
    ASSERT_NE(f.secondaryWindows().FrmConvertProcess, nullptr);
    EXPECT_FALSE(f.secondaryWindows().FrmConvertProcess->suiImageButton1->Transparent());
}

TEST_F(Frame, TransparentButtonsShowTheSkinAtTheirCutOutPixels)
{
    TMainForm &f = *m_form;
    const QImage skin(QStringLiteral(KESTRANE_PROGRAM_DIR "/Image/Skin.png"));
    // The grab is converted to RGB32 so that each pixel reads as one QRgb value, comparable with
    // the skin and the button picture.
    const QImage face = f.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (TsuiImageButton *b :
         {frame("suiImageButton1"), frame("suiImageButton5"), frame("suiImageButton19")}) {
        SCOPED_TRACE(b->objectName().toStdString());
        const QImage picture = b->PicNormal().bitmap();
        // The top-left pixel is taken as the colour key: every pixel of that colour must show the
        // skin beneath, and every other pixel must show the picture itself.
        const QRgb key = picture.pixel(0, 0);
        int keyed = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                // Adding pos() turns a picture coordinate into the matching point of the grabbed
                // window.
                const QPoint at = b->pos() + QPoint(x, y);
                if (picture.pixel(x, y) == key) {
                    ++keyed;
                    EXPECT_EQ(face.pixel(at), skin.pixel(at));
                } else {
                    EXPECT_EQ(face.pixel(at), picture.pixel(x, y));
                }
            }
        }
        // Without at least one keyed pixel, the loop would only have tested the opaque branch.
        EXPECT_GT(keyed, 0);
    }
}

TEST_F(Frame, MissingPicturesLeaveBlanksButAWorkingWindow)
{
    const QString empty = m_root.filePath(QStringLiteral("bare")) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(empty));
    // This must come before the window is built so that its constructor loads pictures from the
    // empty folder.
    Globals().ExeFolder = empty;
    TMainForm bare;
    EXPECT_EQ(bare.size(), QSize(718, 463));
    // With no skin picture, nothing shapes the window, so the mask stays empty.
    EXPECT_TRUE(bare.mask().isEmpty());
    EXPECT_EQ(control<TsuiImageButton>(&bare, "suiImageButton5", Qt::FindDirectChildrenOnly)
                  ->currentPicture()
                  .size(),
              QSize(74, 21));
    EXPECT_EQ(control<TsuiImageButton>(&bare, "suiImageButton5", Qt::FindDirectChildrenOnly)->size(),
              QSize(75, 25)); // no picture size to take
    // Page switching still works without pictures: the command selects the page and shows its
    // banner, whose pixmap is null.
    bare.actionList()->ActBURNISO->trigger();
    EXPECT_EQ(bare.currentPageName(), QStringLiteral("BURNISO"));
    EXPECT_EQ(bare.pictureStrip()->visibleBanner(), bare.pictureStrip()->ImgBURNISO);
    EXPECT_TRUE(bare.pictureStrip()->ImgBURNISO->pixmap().isNull());
    // Every message box recorded by the seam is taken out; each must have a nonzero kind, and its
    // text is printed on failure.
    for (const auto &shown : MessageBoxSeam::takeShown())
        EXPECT_NE(shown.kind, 0) << shown.text.toStdString();
}

} // namespace
