/*
 * Drives the main window built by MainFormFixture through its actions and controls, and checks
 * what each one does: page switches, category tags, the button bound to each action, the shell and
 * file-dialog seams, the reader list's keys, the About window and closing. The tests act only
 * through the window's actionList, pictureStrip and pages, and read results back from controls
 * found by object name. The seams record what would have been opened or asked, and the tests take
 * those records to check them. The two tests that need no window are plain TESTs.
 */
#include "MainFormFixture.h"

#include "TestSupport.h"
#include "app/FileDialogs.h"
#include "app/GlobalSettings.h"
#include "app/Shell.h"
#include "compilation/CompilationPage.h"
#include "dialogs/TAboutForm.h"
#include "jobs/BurnIsoPage.h"
#include "jobs/CdToIsoPage.h"
#include "mainwindow/TActionList.h"
#include "mainwindow/TNotebook.h"
#include "widgets/TsuiImageButton.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <set>

using TestSupport::control;

namespace {

using PagesAndActions = MainFormFixture;

// Each page action is triggered twice in a row, so the second trigger lands on the page that is
// already current; the expectations are the same both times, which shows the entry work still runs
// for the shown page. Before each trigger the save path, burn path and file list are filled and
// the About banner is shown, so every entry step can be seen.
TEST_F(PagesAndActions, EachPageSwitchRunsTheEntryWorkAlsoToTheCurrentPage)
{
    // One row per page. The member pointers let one loop reach the action in TActionList and the
    // banner label in PictureStrip, and the flags say whether that page's entry clears the save
    // path and the file list.
    struct Row
    {
        QAction *TActionList::*action;
        const char *page;
        QLabel *PictureStrip::*banner;
        bool clearsSavePath;
        bool clearsFileList;
    };
    const Row rows[] = {
        {&TActionList::ActCDTOISO, "CDTOISO", &PictureStrip::ImgCDTOISO, true, false},
        {&TActionList::ActFILETOISO, "FILETOISO", &PictureStrip::ImgDATATOISO, false, true},
        {&TActionList::ActBURNISO, "BURNISO", &PictureStrip::ImgBURNISO, true, false},
    };
    TMainForm &f = *m_form;
    for (const Row &row : rows) {
        for (int time = 1; time <= 2; ++time) {
            SCOPED_TRACE(std::string(row.page) + " switch " + std::to_string(time));
            savePath()->setText(QStringLiteral("/tmp/old.iso"));
            burnPath()->setText(QStringLiteral("/tmp/burn.iso"));
            // The tree takes ownership of the new item. Only the FILETOISO entry empties the list,
            // so under CDTOISO two rows build up, and the check only asks whether the list is
            // empty.
            new QTreeWidgetItem(control<QTreeWidget>(f.compilationPage(), "LsviewFile"),
                                {QStringLiteral("a.txt")});
            f.pictureStrip()->ShowPictureStrip(f.pictureStrip()->ImgAbout);

            (f.actionList()->*row.action)->trigger();
            EXPECT_EQ(f.currentPageName(), QLatin1String(row.page));
            EXPECT_EQ(savePath()->text().isEmpty(), row.clearsSavePath);
            EXPECT_EQ(control<QTreeWidget>(f.compilationPage(), "LsviewFile")->topLevelItemCount() == 0,
                      row.clearsFileList);
            // No entry touches the burn path, not even the BURNISO page's own entry.
            EXPECT_EQ(burnPath()->text(), QStringLiteral("/tmp/burn.iso"));
            // The page's banner replaces whatever the strip showed before, here the About picture
            // set just before the trigger.
            EXPECT_FALSE((f.pictureStrip()->*row.banner)->isHidden());
            EXPECT_TRUE(f.pictureStrip()->ImgAbout->isHidden());
        }
    }
}

// Every action carries either an empty category (the job controls) or "sys", and together the two
// sets must match the action list exactly. Each image button must be bound to its action, so that
// disabling the action also disables the button.
TEST_F(PagesAndActions, ActionsCarryTheirCategoryAndTheirButton)
{
    TMainForm &f = *m_form;
    const std::set<QString> jobControls = {
        "ActCDTOISO",     "ActFILETOISO",     "ActBURNISO",      "ActFileAdd",
        "ActFileDel",     "ActFileClear",     "ActSaveFileList", "ActLoadFileList",
        "ActCDTOISOExec", "ActFILETOISOExec", "ActBURNISOExec",
    };
    const std::set<QString> sys = {"ActCancelBURNISOExec",
                                   "ActApplicationClose",
                                   "ActMainFormMinSize",
                                   "ActWebsite",
                                   "ActEMail",
                                   "ActContent",
                                   "ActAbout"};
    std::set<QString> seen;
    for (QAction *action : f.actionList()->actions()) {
        const QString name = action->objectName();
        seen.insert(name);
        if (jobControls.count(name))
            EXPECT_TRUE(TActionList::Category(action).isEmpty()) << name.toStdString();
        else
            EXPECT_EQ(TActionList::Category(action), QStringLiteral("sys")) << name.toStdString();
    }
    std::set<QString> all = jobControls;
    all.insert(sys.begin(), sys.end());
    // Comparing the sets catches both an action missing from the list and an extra one that is not
    // expected.
    EXPECT_EQ(seen, all);

    // Frame buttons go through frame(); page buttons are found under the page that holds them, so
    // each name leads to one control.
    const std::pair<TsuiImageButton *, QAction *> bound[] = {
        {frame("suiImageButton5"), f.actionList()->ActCDTOISO},
        {frame("suiImageButton6"), f.actionList()->ActFILETOISO},
        {frame("suiImageButton7"), f.actionList()->ActBURNISO},
        {control<TsuiImageButton>(f.compilationPage(), "suiImageButton9"), f.actionList()->ActFileAdd},
        {control<TsuiImageButton>(f.compilationPage(), "suiImageButton10"), f.actionList()->ActFileDel},
        {control<TsuiImageButton>(f.compilationPage(), "suiImageButton11"), f.actionList()->ActFileClear},
        {control<TsuiImageButton>(f.cdPage(), "suiImageButton15"), f.actionList()->ActCDTOISOExec},
        {control<TsuiImageButton>(f.compilationPage(), "suiImageButton12"), f.actionList()->ActFILETOISOExec},
        {control<TsuiImageButton>(f.compilationPage(), "suiImageButton13"), f.actionList()->ActSaveFileList},
        {control<TsuiImageButton>(f.compilationPage(), "suiImageButton14"), f.actionList()->ActLoadFileList},
        {control<TsuiImageButton>(f.burnPage(), "suiImageButton16"), f.actionList()->ActBURNISOExec},
        {control<TsuiImageButton>(f.burnPage(), "suiImageButton17"), f.actionList()->ActCancelBURNISOExec},
        {frame("suiImageButton18"), f.actionList()->ActApplicationClose},
        {frame("suiImageButton19"), f.actionList()->ActMainFormMinSize},
        {frame("suiImageButton1"), f.actionList()->ActWebsite},
        {frame("suiImageButton2"), f.actionList()->ActEMail},
        {frame("suiImageButton4"), f.actionList()->ActContent},
        {frame("suiImageButton8"), f.actionList()->ActAbout},
    };
    for (const auto &[button, action] : bound) {
        EXPECT_EQ(button->Action(), action) << button->objectName().toStdString();
        // A locked job control disables its button; the Erase button has no action and stays usable.
        action->setEnabled(false);
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
        // The action is enabled again at once, so the later rows see the window's actions as they
        // were.
        action->setEnabled(true);
    }
    EXPECT_EQ(control<TsuiImageButton>(f.burnPage(), "suiImageButton20")->Action(), nullptr);
}

// The three actions hand their targets to ShellSeam in the order they are triggered: the
// configured home page, a mailto: link built from the support address, and Help.html in the
// program folder.
TEST_F(PagesAndActions, WebsiteMailAndHelpGoToTheShell)
{
    TMainForm &f = *m_form;
    f.actionList()->ActWebsite->trigger();
    f.actionList()->ActEMail->trigger();
    f.actionList()->ActContent->trigger();
    EXPECT_EQ(
        ShellSeam::takeOpened(),
        QStringList({Globals().HomePageAddress, QStringLiteral("mailto:") + Globals().SupportMailAddress,
                     programFolder() + QStringLiteral("Help.html")}));
}

// This covers the save-path browse button, which opens a save dialog, and the burn-path one, which
// opens an open dialog. A queued name fills the field, and a second click with nothing queued
// counts as a cancel and empties it. Both questions are recorded with the pipe-separated filter
// and the .iso default extension.
TEST_F(PagesAndActions, BrowseButtonsFillTheirFieldAndCancellingEmptiesIt)
{
    struct Row
    {
        QToolButton *button;
        QLineEdit *field;
        bool save;
    };
    TMainForm &f = *m_form;
    for (const Row &row : {Row {control<QToolButton>(f.cdPage(), "SbtnSelSavepath"), savePath(), true},
                           Row {control<QToolButton>(f.burnPage(), "SpeedButton2"), burnPath(), false}}) {
        SCOPED_TRACE(row.save);
        FileDialogSeam::setNextFileName(QStringLiteral("/home/ann/disc.iso"));
        row.button->click();
        EXPECT_EQ(row.field->text(), QStringLiteral("/home/ann/disc.iso"));
        row.button->click(); // nothing queued: the dialog is cancelled
        EXPECT_EQ(row.field->text(), QString());

        const auto asked = FileDialogSeam::takeAsked();
        // Exactly two questions are expected, one per click, whether the dialog was cancelled or
        // not.
        ASSERT_EQ(asked.size(), 2);
        for (const auto &a : asked) {
            EXPECT_EQ(a.save, row.save);
            EXPECT_EQ(a.filter, QStringLiteral("ISO Files(*.iso)|*.iso"));
            EXPECT_EQ(a.defaultExt, QStringLiteral(".iso"));
        }
    }
}

// In the first case the description already holds its pattern in parentheses and is kept on its
// own. In the second, each pair becomes "description (patterns)" with ';' turned into spaces, and
// the pairs are joined by ";;".
TEST(FileDialogFilter, TranslatesPairsIntoQtFilters)
{
    EXPECT_EQ(QtFileDialogFilter(QStringLiteral("ISO Files(*.iso)|*.iso")),
              QStringLiteral("ISO Files(*.iso)"));
    EXPECT_EQ(QtFileDialogFilter(QStringLiteral("Lists|*.mst;*.txt|All|*.*")),
              QStringLiteral("Lists (*.mst *.txt);;All (*.*)"));
}

// Unlike the browse buttons, which clear their field on cancel, AskOpenFileName and
// AskSaveFileName leave the name as it was when the dialog is cancelled. They overwrite it only
// with a chosen name. Without the fixture, the test switches the seam on and off itself.
TEST(FileDialogs, ACancelledDialogLeavesTheNameAsItWas)
{
    FileDialogSeam::enable();
    QString name = QStringLiteral("/keep/me.mst");
    // Nothing is queued, so this open dialog is cancelled.
    AskOpenFileName(QStringLiteral("ISO List File(*.mst)|*.mst"), QStringLiteral(".mst"), name);
    EXPECT_EQ(name, QStringLiteral("/keep/me.mst"));
    FileDialogSeam::setNextFileName(QStringLiteral("/new/list.mst"));
    AskSaveFileName(QStringLiteral("ISO List File(*.mst)|*.mst"), QStringLiteral(".mst"), name);
    EXPECT_EQ(name, QStringLiteral("/new/list.mst"));
    FileDialogSeam::disable();
}

// A QComboBox would normally use typed characters to jump to a matching entry; here typing "E"
// must not select the E: drive.
TEST_F(PagesAndActions, TheReaderListIgnoresTypedCharacters)
{
    QComboBox *list = readerList();
    list->addItems({QStringLiteral("D:Vendor Reader"), QStringLiteral("E:Other Writer")});
    list->setCurrentIndex(0);
    QTest::keyClicks(list, QStringLiteral("E "));
    EXPECT_EQ(list->currentIndex(), 0);
    // Picking from the list still works, by keys that type nothing.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex(), 1);

    // With the drop-down open the keys go to its list, whose keyboard search would pick an entry.
    list->setCurrentIndex(0);
    list->showPopup();
    // The next keys are sent to the view itself, so it has to be shown, or the check would prove
    // nothing.
    ASSERT_TRUE(list->view()->isVisible());
    QTest::keyClicks(list->view(), QStringLiteral("E"));
    QTest::keyClick(list->view(), Qt::Key_Return);
    // Return accepts the popup's current row, so index 0 shows that the typed "E" did not move the
    // selection.
    EXPECT_EQ(list->currentIndex(), 0);
    list->hidePopup();
}

// The About window's modal loop blocks trigger(). The check is therefore queued with a zero timer
// that runs inside that loop: it records whether the window is visible and modal, then rejects it
// so trigger() can return.
TEST_F(PagesAndActions, AboutShowsTheAboutWindowModally)
{
    TAboutForm *about = m_form->secondaryWindows().AboutForm;
    bool wasModal = false;
    QTimer::singleShot(0, about, [&] {
        wasModal = about->isVisible() && about->isModal();
        about->reject();
    });
    m_form->actionList()->ActAbout->trigger();
    EXPECT_TRUE(wasModal);
}

// The window is shown so that minimizing takes effect. Closing it through the action writes both
// settings files into the fixture's program folder.
TEST_F(PagesAndActions, CloseEndsTheWindowAndWritesTheSettings)
{
    m_form->show();
    m_form->actionList()->ActMainFormMinSize->trigger();
    EXPECT_TRUE(m_form->isMinimized());
    m_form->actionList()->ActApplicationClose->trigger();
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_TRUE(QFile::exists(programFolder() + QStringLiteral("Kestrane_option.ini")));
    EXPECT_TRUE(QFile::exists(programFolder() + QStringLiteral("Kestrane_skinfile.ini")));
}

} // namespace
