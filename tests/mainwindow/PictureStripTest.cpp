/*
 * Checks which banner the main window's picture strip shows as the pointer moves. Entering an
 * image button shows that button's picture, moving over the background brings back the current
 * page's banner, and some controls leave the strip alone. Events are either sent straight to a
 * widget (enter, moveOver) or, in the last test, made by real pointer moves over the shown window.
 * visibleBanner() is the result that is read. A Flips filter counts show and hide events, to prove
 * that restoring a banner that is already up changes nothing.
 */
#include "MainFormFixture.h"

#include "TestSupport.h"
#include "compilation/CompilationPage.h"
#include "jobs/BurnIsoPage.h"
#include "jobs/CdToIsoPage.h"
#include "mainwindow/PictureStrip.h"
#include "mainwindow/TNotebook.h"
#include "widgets/TsuiImageButton.h"
#include "widgets/TsuiSkinForm.h"

#include <QAction>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>

using TestSupport::control;

namespace {

using Strip = MainFormFixture;

void enter(QWidget *widget)
{
    // A synthetic enter at the widget's local point (1,1), with the matching global point. It is
    // sent straight to the widget and does not depend on where the real pointer is.
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)));
    QCoreApplication::sendEvent(widget, &event);
}

// The pointer can only be over a button of the current page.
void enterOnItsPage(TMainForm &f, TsuiImageButton *button)
{
    // Buttons that are not pages of the notebook, such as frame buttons, get -1 here and leave the
    // current page as it is.
    auto *notebook = control<TNotebook>(&f, "Notebook", Qt::FindDirectChildrenOnly);
    if (notebook->indexOf(button->parentWidget()) >= 0)
        notebook->setCurrentWidget(button->parentWidget());
    enter(button);
}

void moveOver(QWidget *widget)
{
    // A move with no mouse button pressed, at local point (2,2), sent straight to the background
    // widget under test.
    QMouseEvent event(QEvent::MouseMove, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Counts how often a banner is hidden or shown.
class Flips final : public QObject
{
public:
    // It has no parent, so the test's stack object owns it and removes it when it goes out of
    // scope.
    explicit Flips(QWidget *watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            ++count;
        // Returns false so the event still reaches the banner; the filter only counts.
        return false;
    }
};

// Before each enter, the strip is set to a banner other than the expected one (About in place of
// Help for the Help button), so a pass shows that the enter changed it. The Make ISO buttons on
// the compilation page and on the CD page share ImgBtnMakeIso.
TEST_F(Strip, EnteringAButtonShowsItsBanner)
{
    TMainForm &f = *m_form;
    const std::pair<TsuiImageButton *, QLabel *> rows[] = {
        {frame("suiImageButton5"), f.pictureStrip()->ImgCDTOISO},
        {frame("suiImageButton6"), f.pictureStrip()->ImgDATATOISO},
        {frame("suiImageButton7"), f.pictureStrip()->ImgBURNISO},
        {frame("suiImageButton8"), f.pictureStrip()->ImgAbout},
        {frame("suiImageButton1"), f.pictureStrip()->ImgWEBSITE},
        {frame("suiImageButton2"), f.pictureStrip()->ImgEmail},
        {frame("suiImageButton4"), f.pictureStrip()->ImgHelp},
        {control<TsuiImageButton>(f.compilationPage(), "suiImageButton9"), f.pictureStrip()->ImgBtnAddFile},
        {control<TsuiImageButton>(f.compilationPage(), "suiImageButton10"),
         f.pictureStrip()->ImgBtnRemoveFile},
        {control<TsuiImageButton>(f.compilationPage(), "suiImageButton11"), f.pictureStrip()->ImgBtnClearAll},
        {control<TsuiImageButton>(f.compilationPage(), "suiImageButton13"), f.pictureStrip()->ImgBtnSaveList},
        {control<TsuiImageButton>(f.compilationPage(), "suiImageButton14"), f.pictureStrip()->ImgBtnLoadList},
        {control<TsuiImageButton>(f.compilationPage(), "suiImageButton12"), f.pictureStrip()->ImgBtnMakeIso},
        {control<TsuiImageButton>(f.cdPage(), "suiImageButton15"), f.pictureStrip()->ImgBtnMakeIso},
        {control<TsuiImageButton>(f.burnPage(), "suiImageButton16"), f.pictureStrip()->ImgBtnBurnIso},
        {control<TsuiImageButton>(f.burnPage(), "suiImageButton17"), f.pictureStrip()->ImgBtnCancel},
    };
    for (const auto &[button, banner] : rows) {
        SCOPED_TRACE(button->objectName().toStdString());
        f.pictureStrip()->ShowPictureStrip(f.pictureStrip()->ImgHelp == banner ? f.pictureStrip()->ImgAbout
                                                                               : f.pictureStrip()->ImgHelp);
        enterOnItsPage(f, button);
        EXPECT_EQ(f.pictureStrip()->visibleBanner(), banner);
        // A non-null pixmap shows that the picture was loaded from the shipped pictures the
        // fixture borrows.
        EXPECT_FALSE(banner->pixmap().isNull());
    }
    // Erase and the two title-bar buttons leave the strip as it is.
    for (TsuiImageButton *button : {control<TsuiImageButton>(f.burnPage(), "suiImageButton20"),
                                    frame("suiImageButton18"), frame("suiImageButton19")}) {
        SCOPED_TRACE(button->objectName().toStdString());
        enterOnItsPage(f, button);
        // Cancel is the banner the last row of the first loop left up, so still seeing it means
        // the strip did not change.
        EXPECT_EQ(f.pictureStrip()->visibleBanner(), f.pictureStrip()->ImgBtnCancel);
    }
    // A button of a page that is not current describes nothing, even if Qt hands it an enter.
    frame<TNotebook>("Notebook")->setActivePage(QStringLiteral("BURNISO"));
    enter(control<TsuiImageButton>(f.compilationPage(), "suiImageButton12"));
    EXPECT_EQ(f.pictureStrip()->visibleBanner(), f.pictureStrip()->ImgBtnCancel);
}

// This runs for each page and for both background widgets, the skin form and the notebook. After
// About is shown, a move restores the page's banner, and further moves while that banner is up
// cause no show or hide at all.
TEST_F(Strip, TheBackgroundBringsBackThePageBannerOnlyWhenItIsNotUp)
{
    TMainForm &f = *m_form;
    struct Row
    {
        QAction *TActionList::*page;
        QLabel *PictureStrip::*banner;
    };
    for (const Row &row : {Row {&TActionList::ActCDTOISO, &PictureStrip::ImgCDTOISO},
                           Row {&TActionList::ActFILETOISO, &PictureStrip::ImgDATATOISO},
                           Row {&TActionList::ActBURNISO, &PictureStrip::ImgBURNISO}}) {
        (f.actionList()->*row.page)->trigger();
        QLabel *banner = f.pictureStrip()->*row.banner;
        SCOPED_TRACE(banner->objectName().toStdString());
        for (QWidget *background :
             {static_cast<QWidget *>(control<TsuiSkinForm>(&f, "suiSkinForm1", Qt::FindDirectChildrenOnly)),
              static_cast<QWidget *>(control<TNotebook>(&f, "Notebook", Qt::FindDirectChildrenOnly))}) {
            // The About button is on the frame, so entering it works on any page.
            enter(frame("suiImageButton8"));
            ASSERT_EQ(f.pictureStrip()->visibleBanner(), f.pictureStrip()->ImgAbout);
            moveOver(background);
            EXPECT_EQ(f.pictureStrip()->visibleBanner(), banner);

            // Counting starts only after the banner is back, so only the two repeated moves are
            // measured.
            Flips flips(banner);
            moveOver(background);
            moveOver(background);
            EXPECT_EQ(flips.count, 0);
        }
    }
}

// Real pointer moves on the exposed window let Qt itself work out enter and leave between widgets.
// Crossing the two trees keeps the Add File banner up. The free space below the views and the
// frame's skin bring back the compilation banner.
TEST_F(Strip, ThePointerOverTheTreeLeavesTheButtonBannerUp)
{
    TMainForm &f = *m_form;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.actionList()->ActFILETOISO->trigger();
    QWindow *window = f.windowHandle();
    // Maps a point inside a widget to window coordinates, which QTest::mouseMove expects for a
    // QWindow.
    const auto at = [&f](QWidget *w, QPoint offset = {5, 5}) {
        return w->mapTo(&f, offset);
    };

    // The pointer comes in over the frame, then goes to a button.
    QTest::mouseMove(window, QPoint(300, 20));
    EXPECT_EQ(f.pictureStrip()->visibleBanner(), f.pictureStrip()->ImgDATATOISO);
    QTest::mouseMove(window, at(control<TsuiImageButton>(f.compilationPage(), "suiImageButton9")));
    EXPECT_EQ(f.pictureStrip()->visibleBanner(), f.pictureStrip()->ImgBtnAddFile);
    // The pointer moves first into the image tree and then into the file list, so both views are
    // crossed without passing over the background.
    QTest::mouseMove(window, at(imageTree()->viewport(), {30, 30}));
    QTest::mouseMove(window,
                     at(control<QTreeWidget>(f.compilationPage(), "LsviewFile")->viewport(), {30, 30}));
    EXPECT_EQ(f.pictureStrip()->visibleBanner(), f.pictureStrip()->ImgBtnAddFile);
    // The free space of the page, below the views.
    QTest::mouseMove(window, at(frame<TNotebook>("Notebook"), {5, 232}));
    EXPECT_EQ(f.pictureStrip()->visibleBanner(), f.pictureStrip()->ImgDATATOISO);

    QTest::mouseMove(window, at(frame("suiImageButton6")));
    // This button's own banner is ImgDATATOISO, which is also the current page's banner, so the
    // strip stays the same.
    EXPECT_EQ(f.pictureStrip()->visibleBanner(), f.pictureStrip()->ImgDATATOISO);
    QTest::mouseMove(window, at(frame("suiImageButton8")));
    EXPECT_EQ(f.pictureStrip()->visibleBanner(), f.pictureStrip()->ImgAbout);
    // The frame's skin between the buttons.
    QTest::mouseMove(window, QPoint(300, 20));
    EXPECT_EQ(f.pictureStrip()->visibleBanner(), f.pictureStrip()->ImgDATATOISO);
}

} // namespace
