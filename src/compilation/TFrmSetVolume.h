#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// "Set Volume": asks for a new volume label. A new window is made for every use.
class TFrmSetVolume final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmSetVolume(QWidget *parent = nullptr);

    // How many characters of a label an image's volume identifier holds.
    static constexpr int ImageLabelLength = 32;
    // What the window says of a label the image would cut; empty for one that fits.
    static QString LengthNote(const QString &label);

    QString answer() const { return m_answer; }

    QLineEdit *EdtVolume = nullptr;
    QLabel *LblVolumeNote = nullptr; // shown while the typed label is too long for the image
    QPushButton *Button1 = nullptr; // OK
    QPushButton *Button2 = nullptr; // Cancel

    void Button1Click();
    void Button2Click();

private:
    void showLengthNote();

    QString m_answer;
};

// Shows "Set Volume" modally: the typed text after "OK", the empty text after "Cancel" or closing.
QString AskVolumeLabel(QWidget *parent);
