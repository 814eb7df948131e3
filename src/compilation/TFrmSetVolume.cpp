/*
 * A small modal dialog that asks for a new volume label. The constructor lays out its widgets at
 * fixed positions and ties typing in the field to a note that warns when the label is longer than
 * an image can hold. OK stores the typed text before closing, so `answer()` holds it once `exec()`
 * returns. `AskVolumeLabel` builds a fresh dialog for each call, runs it and hands back either
 * that text or an empty string.
 */
#include "compilation/TFrmSetVolume.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <limits>
#include <string>

TFrmSetVolume::TFrmSetVolume(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmSetVolume"));
    setWindowTitle(QStringLiteral("Set Volume"));
    resize(287, 105);

    auto *label = new QLabel(QStringLiteral("New Volume:"), this);
    label->move(8, 16);
    label->adjustSize();

    EdtVolume = new QLineEdit(this);
    EdtVolume->setObjectName(QStringLiteral("EdtVolume"));
    EdtVolume->setGeometry(79, 13, 184, 21);
    // No length limit: the label goes to the engine exactly as typed.
    EdtVolume->setMaxLength(std::numeric_limits<int>::max());
    label->setBuddy(EdtVolume);

    // The image keeps only the first characters of a long label: the user learns it before OK.
    LblVolumeNote = new QLabel(this);
    LblVolumeNote->setObjectName(QStringLiteral("LblVolumeNote"));
    LblVolumeNote->setGeometry(8, 68, 271, 32);
    LblVolumeNote->setWordWrap(true);
    LblVolumeNote->hide();
    connect(EdtVolume, &QLineEdit::textChanged, this, &TFrmSetVolume::showLengthNote);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(144, 40, 59, 24);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(208, 40, 59, 24);

    connect(Button1, &QPushButton::clicked, this, &TFrmSetVolume::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFrmSetVolume::Button2Click);
}

// Counts code points through `toUcs4`, so a character outside the Basic Multilingual Plane counts
// once, not as two UTF-16 units. A label of 40 characters gives a note that quotes its first 32; a
// label of 32 or fewer gives an empty string.
QString TFrmSetVolume::LengthNote(const QString &label)
{
    const QList<uint> characters = label.toUcs4();
    if (characters.size() <= ImageLabelLength)
        return QString();
    const std::u32string whole(characters.begin(), characters.end());
    const QString kept = QString::fromStdU32String(whole.substr(0, ImageLabelLength));
    return QStringLiteral("The image keeps the first %1 characters only: \"%2\"")
        .arg(ImageLabelLength)
        .arg(kept);
}

void TFrmSetVolume::showLengthNote()
{
    const QString note = LengthNote(EdtVolume->text());
    LblVolumeNote->setText(note);
    // An empty note hides the label, so the note disappears once the text is short enough again.
    LblVolumeNote->setVisible(!note.isEmpty());
    // Heard with the field, where the user types.
    EdtVolume->setAccessibleDescription(note);
}

void TFrmSetVolume::Button1Click()
{
    // The text is stored before `accept()`, so `answer()` is already set when `exec()` returns.
    m_answer = EdtVolume->text();
    accept();
}

void TFrmSetVolume::Button2Click()
{
    reject();
}

QString AskVolumeLabel(QWidget *parent)
{
    // The dialog lives on the stack and is destroyed when the function returns; only the copied
    // answer leaves it.
    TFrmSetVolume window(parent);
    if (window.exec() != QDialog::Accepted)
        return QString();
    return window.answer();
}
