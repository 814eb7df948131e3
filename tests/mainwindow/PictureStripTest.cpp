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

namespace {

using Strip = MainFormFixture;

void enter(QWidget *widget)
{
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)));
    QCoreApplication::sendEvent(widget, &event);
}

// The pointer can only be over a button of the current page.
void enterOnItsPage(TMainForm &f, TsuiImageButton *button)
{
    if (TestSupport::control<TNotebook>(&f, "Notebook", Qt::FindDirectChildrenOnly)->indexOf(button->parentWidget()) >= 0)
        TestSupport::control<TNotebook>(&f, "Notebook", Qt::FindDirectChildrenOnly)->setCurrentWidget(button->parentWidget());
    enter(button);
}

void moveOver(QWidget *widget)
{
    QMouseEvent event(QEvent::MouseMove, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Counts how often a banner is hidden or shown.
class Flips final : public QObject
{
public:
    explicit Flips(QWidget *watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            ++count;
        return false;
    }
};

TEST_F(Strip, EnteringAButtonShowsItsBanner)
{
    TMainForm &f = *m_form;
    const std::pair<TsuiImageButton *, QLabel *> rows[] = {
        {TestSupport::control<TsuiImageButton>(&f, "suiImageButton5", Qt::FindDirectChildrenOnly), f.pictureStrip()->ImgCDTOISO},
        {TestSupport::control<TsuiImageButton>(&f, "suiImageButton6", Qt::FindDirectChildrenOnly), f.pictureStrip()->ImgDATATOISO},
        {TestSupport::control<TsuiImageButton>(&f, "suiImageButton7", Qt::FindDirectChildrenOnly), f.pictureStrip()->ImgBURNISO},
        {TestSupport::control<TsuiImageButton>(&f, "suiImageButton8", Qt::FindDirectChildrenOnly), f.pictureStrip()->ImgAbout},
        {TestSupport::control<TsuiImageButton>(&f, "suiImageButton1", Qt::FindDirectChildrenOnly), f.pictureStrip()->ImgWEBSITE},
        {TestSupport::control<TsuiImageButton>(&f, "suiImageButton2", Qt::FindDirectChildrenOnly), f.pictureStrip()->ImgEmail},
        {TestSupport::control<TsuiImageButton>(&f, "suiImageButton4", Qt::FindDirectChildrenOnly), f.pictureStrip()->ImgHelp},
        {TestSupport::control<TsuiImageButton>(f.compilationPage(), "suiImageButton9"), f.pictureStrip()->ImgBtnAddFile},
        {TestSupport::control<TsuiImageButton>(f.compilationPage(), "suiImageButton10"), f.pictureStrip()->ImgBtnRemoveFile},
        {TestSupport::control<TsuiImageButton>(f.compilationPage(), "suiImageButton11"), f.pictureStrip()->ImgBtnClearAll},
        {TestSupport::control<TsuiImageButton>(f.compilationPage(), "suiImageButton13"), f.pictureStrip()->ImgBtnSaveList},
        {TestSupport::control<TsuiImageButton>(f.compilationPage(), "suiImageButton14"), f.pictureStrip()->ImgBtnLoadList},
        {TestSupport::control<TsuiImageButton>(f.compilationPage(), "suiImageButton12"), f.pictureStrip()->ImgBtnMakeIso},
        {TestSupport::control<TsuiImageButton>(f.cdPage(), "suiImageButton15"), f.pictureStrip()->ImgBtnMakeIso},
        {TestSupport::control<TsuiImageButton>(f.burnPage(), "suiImageButton16"), f.pictureStrip()->ImgBtnBurnIso},
        {TestSupport::control<TsuiImageButton>(f.burnPage(), "suiImageButton17"), f.pictureStrip()->ImgBtnCancel},
    };
    for (const auto &[button, banner] : rows) {
        SCOPED_TRACE(button->objectName().toStdString());
        f.ShowPictureStrip(f.pictureStrip()->ImgHelp == banner ? f.pictureStrip()->ImgAbout
                                                               : f.pictureStrip()->ImgHelp);
        enterOnItsPage(f, button);
        EXPECT_EQ(f.pictureStrip()->visibleBanner(), banner);
        EXPECT_FALSE(banner->pixmap().isNull());
    }
    // Erase and the two title-bar buttons leave the strip as it is.
    for (TsuiImageButton *button : {TestSupport::control<TsuiImageButton>(f.burnPage(), "suiImageButton20"), TestSupport::control<TsuiImageButton>(&f, "suiImageButton18", Qt::FindDirectChildrenOnly), TestSupport::control<TsuiImageButton>(&f, "suiImageButton19", Qt::FindDirectChildrenOnly)}) {
        SCOPED_TRACE(button->objectName().toStdString());
        enterOnItsPage(f, button);
        EXPECT_EQ(f.pictureStrip()->visibleBanner(), f.pictureStrip()->ImgBtnCancel);
    }
    // A button of a page that is not current describes nothing, even if Qt hands it an enter.
    TestSupport::control<TNotebook>(&f, "Notebook", Qt::FindDirectChildrenOnly)->setActivePage(QStringLiteral("BURNISO"));
    enter(TestSupport::control<TsuiImageButton>(f.compilationPage(), "suiImageButton12"));
    EXPECT_EQ(f.pictureStrip()->visibleBanner(), f.pictureStrip()->ImgBtnCancel);
}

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
             {static_cast<QWidget *>(TestSupport::control<TsuiSkinForm>(&f, "suiSkinForm1", Qt::FindDirectChildrenOnly)), static_cast<QWidget *>(TestSupport::control<TNotebook>(&f, "Notebook", Qt::FindDirectChildrenOnly))}) {
            enter(TestSupport::control<TsuiImageButton>(&f, "suiImageButton8", Qt::FindDirectChildrenOnly));
            ASSERT_EQ(f.pictureStrip()->visibleBanner(), f.pictureStrip()->ImgAbout);
            moveOver(background);
            EXPECT_EQ(f.pictureStrip()->visibleBanner(), banner);

            Flips flips(banner);
            moveOver(background);
            moveOver(background);
            EXPECT_EQ(flips.count, 0);
        }
    }
}

TEST_F(Strip, ThePointerOverTheTreeLeavesTheButtonBannerUp)
{
    TMainForm &f = *m_form;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.actionList()->ActFILETOISO->trigger();
    QWindow *window = f.windowHandle();
    const auto at = [&f](QWidget *w, QPoint offset = {5, 5}) {
        return w->mapTo(&f, offset);
    };

    // The pointer comes in over the frame, then goes to a button.
    QTest::mouseMove(window, QPoint(300, 20));
    EXPECT_EQ(f.pictureStrip()->visibleBanner(), f.pictureStrip()->ImgDATATOISO);
    QTest::mouseMove(window, at(TestSupport::control<TsuiImageButton>(f.compilationPage(), "suiImageButton9")));
    EXPECT_EQ(f.pictureStrip()->visibleBanner(), f.pictureStrip()->ImgBtnAddFile);
    QTest::mouseMove(window, at(TestSupport::control<QTreeWidget>(f.compilationPage(), "TsListDir")->viewport(), {30, 30}));
    QTest::mouseMove(window, at(TestSupport::control<QTreeWidget>(f.compilationPage(), "LsviewFile")->viewport(), {30, 30}));
    EXPECT_EQ(f.pictureStrip()->visibleBanner(), f.pictureStrip()->ImgBtnAddFile);
    // The free space of the page, below the views.
    QTest::mouseMove(window, at(TestSupport::control<TNotebook>(&f, "Notebook", Qt::FindDirectChildrenOnly), {5, 232}));
    EXPECT_EQ(f.pictureStrip()->visibleBanner(), f.pictureStrip()->ImgDATATOISO);

    QTest::mouseMove(window, at(TestSupport::control<TsuiImageButton>(&f, "suiImageButton6", Qt::FindDirectChildrenOnly)));
    EXPECT_EQ(f.pictureStrip()->visibleBanner(), f.pictureStrip()->ImgDATATOISO);
    QTest::mouseMove(window, at(TestSupport::control<TsuiImageButton>(&f, "suiImageButton8", Qt::FindDirectChildrenOnly)));
    EXPECT_EQ(f.pictureStrip()->visibleBanner(), f.pictureStrip()->ImgAbout);
    // The frame's skin between the buttons.
    QTest::mouseMove(window, QPoint(300, 20));
    EXPECT_EQ(f.pictureStrip()->visibleBanner(), f.pictureStrip()->ImgDATATOISO);
}

} // namespace
