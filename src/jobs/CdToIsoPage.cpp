/*
 * Builds the CDTOISO page, with its reader list, output path field, "..." button and Make ISO
 * picture button at fixed positions, and lets the controllers reach them only through small calls.
 * The "..." click is passed on as browseClicked for a controller to answer. A key filter on the
 * reader list, its editor and its drop-down view drops every printable keystroke, so the list
 * shows only the entries that showReaders put there.
 */
#include "jobs/CdToIsoPage.h"

#include "app/GlobalSettings.h"
#include "widgets/LabelledComboBox.h"
#include "widgets/PageCommand.h"
#include "widgets/PageParts.h"
#include "widgets/TsuiImageButton.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace PageParts;

CdToIsoPage::CdToIsoPage(const QIcon &browse, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CDTOISO"));
    const QString folder = Globals().ExeFolder;
    ImgSourceDrive = pageLabel(this, "ImgSourceDrive", 0, {12, 58}, folder);
    CboCdList = new LabelledComboBox(this);
    CboCdList->setObjectName(QStringLiteral("CboCdList"));
    CboCdList->setGeometry(149, 60, 310, FieldHeight);
    ImgOutputIsoFile = pageLabel(this, "ImgOutputIsoFile", 1, {44, 94}, folder);
    EdtSavePath = pathField(this, "EdtSavePath", QRect(149, 96, 309, FieldHeight));
    SbtnSelSavepath = browseButton(this, "SbtnSelSavepath", browse, QRect(458, 95, 23, 22));
    suiImageButton15 = pageButton(this, "suiImageButton15", "MakeIso", {432, 238}, folder);
    labelField(ImgSourceDrive, CboCdList);
    labelField(ImgOutputIsoFile, EdtSavePath);
    SbtnSelSavepath->setAccessibleName(QStringLiteral("Choose the output ISO file"));

    // The reader list only offers its entries: typed characters never reach its text.
    if (CboCdList->lineEdit())
        CboCdList->lineEdit()->installEventFilter(this);
    CboCdList->installEventFilter(this);
    // With the drop-down open the keys go to its view, whose keyboard search would pick an entry.
    CboCdList->view()->installEventFilter(this);
    connect(SbtnSelSavepath, &QToolButton::clicked, this, &CdToIsoPage::browseClicked);
}

// Swallows a key press only when its text begins with a printable character; returning true stops
// it from reaching the watched widget.
bool CdToIsoPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // For example, "a" is dropped, while Down, Tab and Backspace have empty or non-printable
        // text and pass through, so arrow keys still move between entries.
        if (!key->text().isEmpty() && key->text().at(0).isPrint())
            return true; // CboCdListKeyPress: the character is dropped
    }
    return QWidget::eventFilter(watched, event);
}

void CdToIsoPage::bindCommand(Command command, const PageCommand &binding)
{
    // Command has MakeIso as its only value, so this one case covers it.
    switch (command) {
    case Command::MakeIso:
        bindPictureButton(*suiImageButton15, binding);
        break;
    }
}

QString CdToIsoPage::readerText() const
{
    // Entries read like "D:Vendor Product"; callers take the first two characters ("D:") as the
    // source drive. The text is empty while the list has no entry.
    return CboCdList->currentText();
}

void CdToIsoPage::showReaders(const QStringList &entries)
{
    PageParts::showDriveEntries(CboCdList, entries);
}

QString CdToIsoPage::imagePath() const
{
    return EdtSavePath->text();
}

void CdToIsoPage::setImagePath(const QString &path)
{
    EdtSavePath->setText(path);
}

void CdToIsoPage::clearImagePath()
{
    EdtSavePath->clear();
}

void CdToIsoPage::lockJobControls(bool locked)
{
    // Only the "..." button is locked; the reader list and the path field stay as they are.
    SbtnSelSavepath->setEnabled(!locked);
}

void CdToIsoPage::focusFirstField()
{
    CboCdList->setFocus(Qt::OtherFocusReason);
}
