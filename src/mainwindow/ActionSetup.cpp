/*
 * Builds the main window's actions from one table. Each row adds a named action to the form's
 * action list and stores it in its TActionList field. It connects the action to a main-window
 * handler when the row has one, then hands a PageCommand to a frame button or a page. The pages
 * and the picture strip must already exist, since their pointers and banners are read while the
 * table is built.
 */
#include "compilation/CompilationPage.h"
#include "jobs/BurnIsoPage.h"
#include "jobs/CdToIsoPage.h"
#include "mainwindow/MainFormBuild.h"
#include "mainwindow/PictureStrip.h"
#include "mainwindow/TActionList.h"
#include "mainwindow/TMainForm.h"
#include "widgets/PageCommand.h"
#include "widgets/TsuiImageButton.h"

#include <QAction>

#include <functional>

namespace {

// Category given to rows flagged sys; every other action gets an empty category.
const QString Sys = QStringLiteral("sys");

// Binds a picture button, of the frame or of a page, to its command.
using Bind = std::function<void(const PageCommand &)>;

// The closure keeps the raw button pointer; it is called straight away in setUpActions, while the
// form owns the button.
Bind frameButton(TsuiImageButton *button)
{
    return [button](const PageCommand &command) {
        bindPictureButton(*button, command);
    };
}

// Each page type names its own commands, so the same PageCommand can land on any page that has a
// bindCommand taking its Command.
template<typename Page>
Bind pageButton(Page *page, typename Page::Command which)
{
    return [page, which](const PageCommand &command) {
        page->bindCommand(which, command);
    };
}

struct Binding
{
    // Pointer to the TActionList member that receives the new action, so the table can fill every
    // field with one loop.
    QAction *TActionList::*action;
    const char *name;
    bool sys;
    Bind bind;
    // Null for the page commands: their subsystems connect them later.
    void (TMainForm::*handler)();
    // The command's name as a screen reader says it: the pictures carry no text it can read.
    const char *spoken;
    // What the strip shows while the pointer is on the button; none for the window's corner buttons.
    QLabel *banner;
};

} // namespace

void MainFormBuild::setUpActions(TMainForm &form)
{
    form.ActionList1 = new TActionList(&form);
    CdToIsoPage *cd = form.cdPage();
    CompilationPage *files = form.compilationPage();
    BurnIsoPage *burn = form.burnPage();
    PictureStrip *strip = form.pictureStrip();
    using Files = CompilationPage::Command;
    // Actions whose handler is null are connected to their subsystem by MainFormSubsystems.
    const Binding bindings[] = {
        {&TActionList::ActCDTOISO, "ActCDTOISO", false, frameButton(form.suiImageButton5),
         &TMainForm::ActCDTOISOExecute, "CD to ISO", strip->ImgCDTOISO},
        {&TActionList::ActFILETOISO, "ActFILETOISO", false, frameButton(form.suiImageButton6),
         &TMainForm::ActFILETOISOExecute, "Data to ISO", strip->ImgDATATOISO},
        {&TActionList::ActBURNISO, "ActBURNISO", false, frameButton(form.suiImageButton7),
         &TMainForm::ActBURNISOExecute, "Burn ISO page", strip->ImgBURNISO},
        {&TActionList::ActFileAdd, "ActFileAdd", false, pageButton(files, Files::AddFile), nullptr,
         "Add File", strip->ImgBtnAddFile},
        {&TActionList::ActFileDel, "ActFileDel", false, pageButton(files, Files::RemoveFile), nullptr,
         "Remove File", strip->ImgBtnRemoveFile},
        {&TActionList::ActFileClear, "ActFileClear", false, pageButton(files, Files::ClearAll), nullptr,
         "Clear All", strip->ImgBtnClearAll},
        {&TActionList::ActCDTOISOExec, "ActCDTOISOExec", false, pageButton(cd, CdToIsoPage::Command::MakeIso),
         nullptr, "Make ISO", strip->ImgBtnMakeIso},
        {&TActionList::ActFILETOISOExec, "ActFILETOISOExec", false, pageButton(files, Files::MakeIso),
         nullptr, "Make ISO", strip->ImgBtnMakeIso},
        {&TActionList::ActSaveFileList, "ActSaveFileList", false, pageButton(files, Files::SaveList), nullptr,
         "Save List", strip->ImgBtnSaveList},
        {&TActionList::ActLoadFileList, "ActLoadFileList", false, pageButton(files, Files::LoadList), nullptr,
         "Load List", strip->ImgBtnLoadList},
        {&TActionList::ActBURNISOExec, "ActBURNISOExec", false,
         pageButton(burn, BurnIsoPage::Command::BurnIso), nullptr, "Burn ISO", strip->ImgBtnBurnIso},
        {&TActionList::ActCancelBURNISOExec, "ActCancelBURNISOExec", true,
         pageButton(burn, BurnIsoPage::Command::Cancel), nullptr, "Cancel", strip->ImgBtnCancel},
        {&TActionList::ActApplicationClose, "ActApplicationClose", true, frameButton(form.suiImageButton18),
         &TMainForm::ActApplicationCloseExecute, "Close", nullptr},
        {&TActionList::ActMainFormMinSize, "ActMainFormMinSize", true, frameButton(form.suiImageButton19),
         &TMainForm::ActMainFormMinSizeExecute, "Minimise", nullptr},
        {&TActionList::ActWebsite, "ActWebsite", true, frameButton(form.suiImageButton1),
         &TMainForm::ActWebsiteExecute, "Website", strip->ImgWEBSITE},
        {&TActionList::ActEMail, "ActEMail", true, frameButton(form.suiImageButton2),
         &TMainForm::ActEMailExecute, "E-Mail", strip->ImgEmail},
        {&TActionList::ActContent, "ActContent", true, frameButton(form.suiImageButton4),
         &TMainForm::ActContentExecute, "Help", strip->ImgHelp},
        {&TActionList::ActAbout, "ActAbout", true, frameButton(form.suiImageButton8),
         &TMainForm::ActAboutExecute, "About", strip->ImgAbout},
    };
    // The same banner may serve two rows: both Make ISO commands show ImgBtnMakeIso.
    for (const Binding &b : bindings) {
        QAction *action = form.ActionList1->add(QLatin1String(b.name), b.sys ? Sys : QString());
        // The field is set before binding, so code reached from the bind can already find the
        // action through the list.
        form.ActionList1->*b.action = action;
        if (b.handler)
            QObject::connect(action, &QAction::triggered, &form, b.handler);
        PageCommand command;
        command.action = action;
        command.spokenName = QLatin1String(b.spoken);
        // A null banner, as for the Close and Minimise buttons, leaves describe empty, so these
        // buttons get no hover banner.
        if (QLabel *banner = b.banner)
            command.describe = [strip, banner](TsuiImageButton &button) {
                strip->describe(&button, banner);
            };
        b.bind(command);
    }

    // Page names map to their banners, which backgroundMoved shows while the pointer rests on that
    // page's background; any other page clears the strip.
    strip->setPageBanner(QStringLiteral("CDTOISO"), strip->ImgCDTOISO);
    strip->setPageBanner(QStringLiteral("FILETOISO"), strip->ImgDATATOISO);
    strip->setPageBanner(QStringLiteral("BURNISO"), strip->ImgBURNISO);
}
