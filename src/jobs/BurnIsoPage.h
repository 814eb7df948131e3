#pragma once

#include "jobs/ImageCheckLine.h"

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QIcon;
class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;
class TsuiImageButton;
struct PageCommand;

// The BURNISO page: an image file burnt to a disc or a stick. DriveLists fills its writer list,
// BurnController burns, EraseLauncher erases. The page keeps its controls to itself; what the
// controllers read and show goes through the calls below.
class BurnIsoPage final : public QWidget
{
    Q_OBJECT
public:
    enum class Command { BurnIso, Cancel };

    // `browse` is the picture of the "..." button (none: the button shows its text).
    explicit BurnIsoPage(const QIcon &browse, QWidget *parent = nullptr);

    // The picture button of `command` runs and follows its action.
    void bindCommand(Command command, const PageCommand &binding);

    // The image to burn, as its field shows it.
    QString imagePath() const;
    void setImagePath(const QString &path);

    // The recorder list. What its field shows (typed or picked), and the entry picked from the list:
    // empty when the list has no entry.
    QString recorderText() const;
    QString chosenRecorder() const;
    int recorderCount() const;
    // Fills the list anew with its first entry up (none: empties it); not the user's pick.
    void showRecorders(const QStringList &entries);
    // Puts the entry up again, when the list still has it, without it counting as the user's pick.
    void keepRecorder(const QString &entry);

    // Whether a burn reads the disc back against its image; the option file keeps it.
    bool verifyAfterBurn() const;
    void setVerifyAfterBurn(bool verify);

    // A burn's progress: the bar's percent and the running job in words above it (stage, percent,
    // speed, time left); no words when idle.
    void showBurnProgress(int percent);
    void showBurnStatus(const QString &words);
    void clearBurnStatus();

    // What the check of the chosen image against its publisher's files found, under the image field.
    void showImageCheckRunning(int percent);
    void showImageCheckResult(const QString &text, ImageCheckLine::Tone tone, const QStringList &details);
    void clearImageCheck();

    // While a job runs the recorder, the image, the verify box and Erase are locked.
    void lockJobControls(bool locked);

Q_SIGNALS:
    // The user picked a recorder from the list.
    void recorderPicked();
    void imagePathChanged(const QString &path);
    void verifyAfterBurnToggled(bool verify);
    // The "..." beside the image field, and Erase.
    void browseClicked();
    void eraseClicked();

private:
    TsuiImageButton *button(Command command) const;

    QLabel *ImgRecorder = nullptr;
    QComboBox *CboCDRWList = nullptr;
    QLabel *ImgIsoFile = nullptr;
    QLineEdit *EdtBurnISOPath = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QProgressBar *PsBarWriteDisk = nullptr;
    TsuiImageButton *suiImageButton20 = nullptr; // Erase
    TsuiImageButton *suiImageButton16 = nullptr; // Burn ISO
    TsuiImageButton *suiImageButton17 = nullptr; // Cancel
    QLabel *LblBurnStatus = nullptr;
    QCheckBox *ChkVerifyAfterBurn = nullptr;
    ImageCheckLine *LblImageCheck = nullptr;
};
