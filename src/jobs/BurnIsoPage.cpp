/*
 * Lays out the burn-image page at fixed positions and gives the controller narrow calls to read
 * the recorder, image path and verify box, and to write the progress bar, the status line and the
 * image-check line. User actions leave as the page's signals. The Burn ISO and Cancel picture
 * buttons are bound from outside through bindCommand. lockJobControls disables the inputs and
 * Erase while a job runs.
 */
#include "jobs/BurnIsoPage.h"

#include "app/GlobalSettings.h"
#include "jobs/ImageCheckLine.h"
#include "widgets/AccessibleLabel.h"
#include "widgets/LabelledComboBox.h"
#include "widgets/PageCommand.h"
#include "widgets/PageParts.h"
#include "widgets/TsuiImageButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>

using namespace PageParts;

namespace {

// The picture in light grey, as a control that cannot be used now.
TsuiPicture faded(const TsuiPicture &picture)
{
    // A picture that is not valid is returned unchanged.
    if (!picture.isValid())
        return picture;
    // ARGB32 makes each scan line an array of QRgb that can be rewritten in place.
    QImage image = picture.bitmap().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Grey 0–255 maps into 150–255. Black gives 150, white gives 255, and 128 gives 150 +
            // 13440/255 = 202. The alpha is kept, so transparent pixels stay transparent.
            const int light = 150 + qGray(line[x]) * 105 / 255;
            line[x] = qRgba(light, light, light, qAlpha(line[x]));
        }
    }
    return TsuiPicture(image);
}

} // namespace

BurnIsoPage::BurnIsoPage(const QIcon &browse, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("BURNISO"));
    const QString folder = Globals().ExeFolder;
    ImgRecorder = pageLabel(this, "ImgRecorder", 2, {24, 56}, folder);
    CboCDRWList = new LabelledComboBox(this);
    CboCDRWList->setObjectName(QStringLiteral("CboCDRWList"));
    // The field takes typing, but NoInsert keeps typed text out of the list, so the list holds
    // only entries set by showRecorders.
    CboCDRWList->setEditable(true);
    CboCDRWList->setInsertPolicy(QComboBox::NoInsert);
    CboCDRWList->setGeometry(88, 58, 361, FieldHeight);
    ImgIsoFile = pageLabel(this, "ImgIsoFile", 3, {24, 98}, folder);
    EdtBurnISOPath = pathField(this, "EdtBurnISOPath", QRect(88, 99, 361, FieldHeight));
    SpeedButton2 = browseButton(this, "SpeedButton2", browse, QRect(449, 98, 23, 22));

    PsBarWriteDisk = new QProgressBar(this);
    PsBarWriteDisk->setObjectName(QStringLiteral("PsBarWriteDisk"));
    PsBarWriteDisk->setGeometry(20, 212, 489, 17);
    // The 0–100 range matches the percents that showBurnProgress receives.
    PsBarWriteDisk->setRange(0, 100);
    PsBarWriteDisk->setValue(0);
    PsBarWriteDisk->setTextVisible(false);

    // Erase keeps its designed width of 81 with an 80-pixel picture.
    suiImageButton20 = pageButton(this, "suiImageButton20", "Erase", {268, 238}, folder);
    suiImageButton20->setAutoSize(false);
    suiImageButton20->resize(81, 33);
    suiImageButton16 = pageButton(this, "suiImageButton16", "BurnIso", {350, 238}, folder);
    suiImageButton17 = pageButton(this, "suiImageButton17", "Cancel", {429, 238}, folder);
    labelField(ImgRecorder, CboCDRWList);
    labelField(ImgIsoFile, EdtBurnISOPath);
    SpeedButton2->setAccessibleName(QStringLiteral("Choose the ISO file"));
    // The only picture button without an action to take its name from.
    suiImageButton20->setAccessibleName(QStringLiteral("Erase"));

    // Disabled while a burn runs, Burn ISO stays pressed down: the page looks busy. Erase, locked with
    // it, looks faded.
    suiImageButton16->setPicDisabled(suiImageButton16->PicMouseDown());
    suiImageButton20->setPicDisabled(faded(suiImageButton20->PicNormal()));

    // Named by the words it shows, which a screen reader announces as they change.
    LblBurnStatus = new AccessibleLabel(AccessibleLabel::Kind::Live, this);
    LblBurnStatus->setObjectName(QStringLiteral("LblBurnStatus"));
    PsBarWriteDisk->setAccessibleName(QStringLiteral("Burn progress"));
    LblBurnStatus->setGeometry(20, 193, 489, 17);

    // Its starting state is set by the controller from the saved setting, and each toggle is
    // written back there.
    ChkVerifyAfterBurn = new QCheckBox(QStringLiteral("Verify after burning"), this);
    ChkVerifyAfterBurn->setObjectName(QStringLiteral("ChkVerifyAfterBurn"));
    ChkVerifyAfterBurn->setAccessibleName(QStringLiteral("Verify after burning"));
    ChkVerifyAfterBurn->setGeometry(20, 244, 240, 21);

    LblImageCheck = new ImageCheckLine(this);
    LblImageCheck->setGeometry(88, 124, 421, 17);

    // A pick by the user, not a list filled by the program.
    connect(CboCDRWList, &QComboBox::activated, this, [this](int) { Q_EMIT recorderPicked(); });
    // textChanged fires for setImagePath as well as for typing, unlike the combo's activated.
    connect(EdtBurnISOPath, &QLineEdit::textChanged, this, &BurnIsoPage::imagePathChanged);
    connect(ChkVerifyAfterBurn, &QCheckBox::toggled, this, &BurnIsoPage::verifyAfterBurnToggled);
    connect(SpeedButton2, &QToolButton::clicked, this, &BurnIsoPage::browseClicked);
    connect(suiImageButton20, &TsuiImageButton::OnClick, this, &BurnIsoPage::eraseClicked);
}

TsuiImageButton *BurnIsoPage::button(Command command) const
{
    // Cancel breaks to the shared return, so every command other than BurnIso yields the Cancel
    // button.
    switch (command) {
    case Command::BurnIso:
        return suiImageButton16;
    case Command::Cancel:
        break;
    }
    return suiImageButton17;
}

void BurnIsoPage::bindCommand(Command command, const PageCommand &binding)
{
    bindPictureButton(*button(command), binding);
}

QString BurnIsoPage::imagePath() const
{
    return EdtBurnISOPath->text();
}

void BurnIsoPage::setImagePath(const QString &path)
{
    EdtBurnISOPath->setText(path);
}

QString BurnIsoPage::recorderText() const
{
    // This can be text typed into the field rather than a listed entry; chosenRecorder reads the
    // list instead.
    return CboCDRWList->currentText();
}

QString BurnIsoPage::chosenRecorder() const
{
    // The entry picked from the list, not the field's text: the field takes typing, and typed text is
    // no choice of a drive.
    const int chosen = CboCDRWList->currentIndex();
    // With nothing picked the index is -1, and the result is empty.
    return chosen >= 0 ? CboCDRWList->itemText(chosen) : QString();
}

int BurnIsoPage::recorderCount() const
{
    return CboCDRWList->count();
}

void BurnIsoPage::showRecorders(const QStringList &entries)
{
    PageParts::showDriveEntries(CboCDRWList, entries);
}

void BurnIsoPage::keepRecorder(const QString &entry)
{
    // findText needs an exact match; an entry no longer listed leaves the current choice as it is.
    const int keep = CboCDRWList->findText(entry);
    if (keep >= 0) {
        // Signals are blocked while the choice is restored, so nothing connected to the combo
        // takes the restore for a change.
        const QSignalBlocker quiet(CboCDRWList);
        CboCDRWList->setCurrentIndex(keep);
    }
}

bool BurnIsoPage::verifyAfterBurn() const
{
    return ChkVerifyAfterBurn->isChecked();
}

void BurnIsoPage::setVerifyAfterBurn(bool verify)
{
    ChkVerifyAfterBurn->setChecked(verify);
}

void BurnIsoPage::showBurnProgress(int percent)
{
    // QProgressBar ignores a value outside 0–100 and keeps the old one.
    PsBarWriteDisk->setValue(percent);
}

void BurnIsoPage::showBurnStatus(const QString &words)
{
    LblBurnStatus->setText(words);
}

void BurnIsoPage::clearBurnStatus()
{
    LblBurnStatus->clear();
}

void BurnIsoPage::showImageCheckRunning(int percent)
{
    LblImageCheck->showChecking(percent);
}

void BurnIsoPage::showImageCheckResult(const QString &text, ImageCheckLine::Tone tone,
                                       const QStringList &details)
{
    LblImageCheck->showResult(text, tone, details);
}

void BurnIsoPage::clearImageCheck()
{
    LblImageCheck->showNothing();
}

// Burn ISO and Cancel are not in this list: they are left to the commands bound to them.
void BurnIsoPage::lockJobControls(bool locked)
{
    // Erasing the recorder that is being written would only fail, after asking about its disc.
    for (QWidget *control : std::initializer_list<QWidget *> {CboCDRWList, EdtBurnISOPath, SpeedButton2,
                                                              ChkVerifyAfterBurn, suiImageButton20})
        control->setEnabled(!locked);
}
