/*
 * Helpers that make the pages' controls: skinned picture buttons, picture labels read from artwork
 * files, read-only path fields, browse buttons and drive lists. Picture labels are AccessibleLabel
 * pictures of words, so pageLabel gives each one its words as accessible name and labelField
 * passes that name on to the field it labels. The makePicture overload taking a file reads the
 * picture at the screen's ratio and hands it to the overload taking an image.
 */
#include "widgets/PageParts.h"

#include "widgets/AccessibleLabel.h"
#include "widgets/ArtworkFiles.h"
#include "widgets/ButtonFaces.h"
#include "widgets/RatioPicture.h"
#include "widgets/TsuiImageButton.h"

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalBlocker>
#include <QToolButton>

namespace {
const QColor PageColour(255, 255, 255);
} // namespace

TsuiImageButton *PageParts::makeButton(QWidget *parent, const QString &name, const char *face, QPoint pos,
                                       bool transparent, const QString &exeFolder)
{
    auto *button = new TsuiImageButton(parent);
    button->setObjectName(name);
    button->setUIStyle(QStringLiteral("FromThemeFile"));
    button->move(pos);
    button->setAutoSize(true);
    button->setTransparent(transparent);
    LoadButtonFace(button, exeFolder, face);
    return button;
}

QLabel *PageParts::makePicture(QWidget *parent, const QString &name, const QString &file,
                               const QRect &geometry, const QString &exeFolder)
{
    return makePicture(parent, name, readPicture(exeFolder + file, RatioPicture::screenRatio()), geometry);
}

QLabel *PageParts::makePicture(QWidget *parent, const QString &name, const QImage &image,
                               const QRect &geometry)
{
    // A picture of words: a screen reader reads the words (the accessible name the caller gives).
    auto *label = new AccessibleLabel(AccessibleLabel::Kind::PictureWords, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A file that could not be read leaves a null image; the label is still made at its place and
    // size, only without a picture.
    if (!image.isNull())
        label->setPixmap(QPixmap::fromImage(image));
    return label;
}

QImage PageParts::readPicture(const QString &path, qreal ratio)
{
    return RatioPicture::readFitted(path, ratio);
}

TsuiImageButton *PageParts::pageButton(QWidget *page, const char *name, const char *face, QPoint pos,
                                       const QString &exeFolder)
{
    // Page buttons are opaque and take the white page colour.
    TsuiImageButton *button = makeButton(page, QLatin1String(name), face, pos, false, exeFolder);
    button->setColor(PageColour);
    return button;
}

QLabel *PageParts::pageLabel(QWidget *page, const char *name, int index, QPoint pos, const QString &exeFolder)
{
    // The same index picks the entry in PageLabels, for the picture's file and size, and in
    // PageLabelWords, for its words, so the two tables must stay in the same order.
    const ArtworkFiles::Face &face = ArtworkFiles::PageLabels[index];
    QLabel *label = makePicture(page, QLatin1String(name), ArtworkFiles::pageLabel(face.name),
                                QRect(pos, QSize(face.width, face.height)), exeFolder);
    // With mouse tracking on, the label gets move events even when no button is held.
    label->setMouseTracking(true);
    QString words = QString::fromUtf8(ArtworkFiles::PageLabelWords[index]);
    // A trailing colon is dropped from the spoken name: "Recorder:" becomes "Recorder".
    if (words.endsWith(QLatin1Char(':')))
        words.chop(1);
    label->setAccessibleName(words);
    return label;
}

void PageParts::labelField(QLabel *label, QWidget *field)
{
    // The buddy is what LabelAccessible reports as labelled by this label.
    label->setBuddy(field);
    // A picture label has no text for the field to take its name from.
    field->setAccessibleName(label->accessibleName());
    // An editable list is focused in its text field, which a screen reader names on its own.
    if (auto *list = qobject_cast<QComboBox *>(field); list && list->lineEdit())
        list->lineEdit()->setAccessibleName(label->accessibleName());
}

QToolButton *PageParts::browseButton(QWidget *page, const char *name, const QIcon &icon,
                                     const QRect &geometry)
{
    auto *button = new QToolButton(page);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setIcon(icon);
    button->setText(QStringLiteral("..."));
    // With a null icon the button shows its "..." text instead of an empty face.
    button->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    return button;
}

QLineEdit *PageParts::pathField(QWidget *page, const char *name, const QRect &geometry)
{
    auto *field = new QLineEdit(page);
    field->setObjectName(QLatin1String(name));
    field->setGeometry(geometry);
    // Read-only, so code can set the path but the user cannot type one.
    field->setReadOnly(true);
    return field;
}

void PageParts::showDriveEntries(QComboBox *list, const QStringList &entries)
{
    // Signals are blocked while the list is refilled, so clearing it and picking the first entry
    // send no index or text changes; the blocker lifts when the function returns.
    const QSignalBlocker quiet(list);
    list->clear();
    // Clears any text an editable list kept; on a list that is not editable this does nothing.
    list->setEditText(QString());
    list->addItems(entries);
    // An empty entry list leaves nothing current, at index -1 after the clear.
    if (list->count() > 0)
        list->setCurrentIndex(0);
}
