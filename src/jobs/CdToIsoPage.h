#pragma once

#include <QStringList>
#include <QWidget>

class QComboBox;
class QIcon;
class QLabel;
class QLineEdit;
class QToolButton;
class TsuiImageButton;
struct PageCommand;

// The CDTOISO page: a disc in a reader made into an image file. DriveLists fills its reader list,
// ImageJobController makes the image. The page keeps its controls to itself; what the controllers read
// and show goes through the calls below.
class CdToIsoPage final : public QWidget
{
    Q_OBJECT
public:
    enum class Command { MakeIso };

    // `browse` is the picture of the "..." button (none: the button shows its text).
    explicit CdToIsoPage(const QIcon &browse, QWidget *parent = nullptr);

    // The picture button of `command` runs and follows its action.
    void bindCommand(Command command, const PageCommand &binding);

    // The reader list: the entry it shows; fills it anew with its first entry up (none: empties it).
    QString readerText() const;
    void showReaders(const QStringList &entries);

    // The image file to write, as its field shows it.
    QString imagePath() const;
    void setImagePath(const QString &path);
    void clearImagePath();

    // While a burn runs the image field's "..." is locked.
    void lockJobControls(bool locked);
    // The keyboard in the page's first field.
    void focusFirstField();

Q_SIGNALS:
    // The "..." beside the image field.
    void browseClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *ImgSourceDrive = nullptr;
    QComboBox *CboCdList = nullptr;
    QLabel *ImgOutputIsoFile = nullptr;
    QLineEdit *EdtSavePath = nullptr;
    QToolButton *SbtnSelSavepath = nullptr;
    TsuiImageButton *suiImageButton15 = nullptr; // Make ISO
};
