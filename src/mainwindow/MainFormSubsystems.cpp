/*
 * Creates the controllers behind the main window's pages and wires them to the form's actions and
 * page signals. The controllers share one drive thread and the writer engines from the form. Their
 * order of creation matters: the image jobs take the drive lists and the burn controller by
 * reference. The erase launcher reads the recorder the drive lists currently show, so the actions
 * are connected only once all of them exist.
 */
#include "mainwindow/MainFormSubsystems.h"

#include "compilation/CompilationPage.h"
#include "jobs/BurnController.h"
#include "jobs/BurnIsoPage.h"
#include "jobs/CdToIsoPage.h"
#include "jobs/DriveLists.h"
#include "jobs/EraseLauncher.h"
#include "jobs/ImageCheckController.h"
#include "jobs/ImageJobController.h"
#include "jobs/TfrmErase.h"
#include "mainwindow/TActionList.h"
#include "mainwindow/TMainForm.h"

#include <QAction>

MainFormSubsystems::MainFormSubsystems(TMainForm &form)
{
    const SecondaryWindows &windows = form.secondaryWindows();
    CdToIsoPage &cdPage = *form.cdPage();
    CompilationPage *compilation = form.compilationPage();
    BurnIsoPage &burnPage = *form.burnPage();

    const EngineInstances &engines = form.engines();

    // The compilation page picks files through the secondary files-select window, so those windows
    // must exist before this constructor runs.
    compilation->setPicker(windows.FrmFilesSelect);
    Drives = std::make_unique<DriveLists>(engines.DVDWriterPro, engines.driveThread, cdPage, burnPage);
    Burn = std::make_unique<BurnController>(engines.DVDWriterPro, engines.DVDWriterPro1, engines.driveThread,
                                            burnPage, cdPage, form.actionList()->actions());
    // The burn controller keeps only a pointer to the image check; the member order destroys it
    // after the burn.
    ImageCheck = std::make_unique<ImageCheckController>(burnPage);
    Burn->setImageCheck(ImageCheck.get());
    // Needs Drives and Burn already made; the image label is fetched through the lambda at each
    // use rather than once here.
    ImageJobs = std::make_unique<ImageJobController>(
        engines.DVDWriterPro, engines.DVDWriterPro21, engines.driveThread, windows.FrmConvertProcess, cdPage,
        burnPage, *Drives, *Burn, [compilation] { return compilation->imageLabel(); });
    // The job has done the page's entry work already; only the banner and the page change remain.
    QObject::connect(ImageJobs.get(), &ImageJobController::burnPageWanted, &form, [&form] {
        form.pictureStrip()->ShowPictureStrip(form.pictureStrip()->ImgBURNISO);
        form.showPage(QStringLiteral("BURNISO"));
    });

    // The lambda reads the chosen recorder at each erase launch, so the erase follows whatever the
    // burn page shows at that moment.
    DriveLists *drives = Drives.get();
    Erase = std::make_unique<EraseLauncher>(&form, engines.DVDWriterPro1, engines.driveThread,
                                            [drives] { return drives->chosenRecorderLetter(); });

    connectActions(form);
}

MainFormSubsystems::~MainFormSubsystems() = default;

// Connects the actions that setUpActions left without a handler to the page or controller that
// does their work.
void MainFormSubsystems::connectActions(TMainForm &form)
{
    CompilationPage *page = form.compilationPage();
    QObject::connect(form.actionList()->ActFileAdd, &QAction::triggered, page,
                     &CompilationPage::ActFileAddExecute);
    QObject::connect(form.actionList()->ActFileDel, &QAction::triggered, page,
                     &CompilationPage::RemoveSelectedItems);
    QObject::connect(form.actionList()->ActFileClear, &QAction::triggered, page,
                     &CompilationPage::ClearCompilation);
    QObject::connect(form.actionList()->ActSaveFileList, &QAction::triggered, page,
                     &CompilationPage::ActSaveFileListExecute);
    QObject::connect(form.actionList()->ActLoadFileList, &QAction::triggered, page,
                     &CompilationPage::ActLoadFileListExecute);

    ImageJobController *jobs = ImageJobs.get();
    QObject::connect(form.actionList()->ActCDTOISOExec, &QAction::triggered, jobs,
                     &ImageJobController::ActCDTOISOExecExecute);
    // A compilation still being added to is not written: the image would lack what is still coming.
    QObject::connect(form.actionList()->ActFILETOISOExec, &QAction::triggered, jobs, [page, jobs] {
        // While files are still being added the click does nothing more; the page itself deals
        // with refusing it.
        if (!page->refuseWhileAdding())
            jobs->ActFILETOISOExecExecute();
    });
    QObject::connect(form.cdPage(), &CdToIsoPage::browseClicked, jobs,
                     &ImageJobController::SbtnSelSavepathClick);

    BurnController *burn = Burn.get();
    BurnIsoPage *burnPage = form.burnPage();
    QObject::connect(form.actionList()->ActBURNISOExec, &QAction::triggered, burn,
                     &BurnController::ActBURNISOExecExecute);
    QObject::connect(form.actionList()->ActCancelBURNISOExec, &QAction::triggered, burn,
                     &BurnController::ActCancelBURNISOExecExecute);
    QObject::connect(burnPage, &BurnIsoPage::browseClicked, burn, &BurnController::SpeedButton2Click);

    // Each Erase click on the burn page goes to the launcher, which takes the recorder letter from
    // the drive lists then.
    QObject::connect(burnPage, &BurnIsoPage::eraseClicked, Erase.get(),
                     &EraseLauncher::suiImageButton20Click);
}
