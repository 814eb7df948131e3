/*
 * Builds the about dialog by hand at fixed pixel positions: picture, product title drawn three
 * times for an embossed look, version, link labels, and Thank and OK buttons. An event filter on
 * the picture and the company label drives a three-step mouse gesture held in m_gesture. A left
 * release on the label arms it, a Ctrl+Shift press inside pressArea advances it, and a Ctrl+Alt
 * release inside releaseArea shows the hidden memo. Any other press or release on the picture
 * resets it. Thank fills the separate thank form from a text file beside the executable, if that
 * form is set.
 */
#include "dialogs/TAboutForm.h"

#include "app/GlobalSettings.h"
#include "app/MessageBox.h"
#include "app/Shell.h"
#include "dialogs/TThankForm.h"
#include "widgets/AccessibleLabel.h"
#include "widgets/ArtworkFiles.h"
#include "widgets/LinkLabel.h"
#include "widgets/RatioPicture.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// A template, so callers get back the exact label type they passed in.
template<typename Label>
Label *placed(Label *label, const char *name, int left, int top)
{
    label->setObjectName(QLatin1String(name));
    label->move(left, top);
    // The overlapping title copies would otherwise hide one another behind opaque backgrounds.
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

// Defaults to QLabel; LinkLabel is requested explicitly.
template<typename Label = QLabel>
Label *placedLabel(QWidget *parent, const char *name, int left, int top)
{
    return placed(new Label(parent), name, left, top);
}

void styleLabel(QLabel *label, const QString &family, int pixelSize, bool bold, const QColor &colour)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    // WindowText is the role a QLabel draws its text with.
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

TAboutForm::TAboutForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutForm"));
    // Every child is placed in absolute pixels, so the size is fixed.
    setFixedSize(594, 377);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 225, 361);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(9, 9, 223, 358);
    // When the picture cannot be read, Image1 keeps its geometry and stays empty.
    const QPixmap picture = QPixmap::fromImage(
        RatioPicture::read(Globals().ExeFolder + ArtworkFiles::about(), RatioPicture::screenRatio()));
    if (!picture.isNull()) {
        Image1->setPixmap(picture);
        // Sized in logical pixels, so a high-density picture is not shown doubled.
        Image1->resize(picture.deviceIndependentSize().toSize());
    }
    // Needed for the gesture's press and release on the picture.
    Image1->installEventFilter(this);
    Memo1 = new QPlainTextEdit(QStringLiteral("Date:06-09-2003"), this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(16, 16, 209, 337);
    Memo1->setReadOnly(true);
    Memo1->hide();

    Company = placedLabel(this, "Company", 248, 11);
    styleLabel(Company, QStringLiteral("Sans Serif"), 19, true, Qt::black);
    // Drawn bottom-up, one pixel apart: white, gray, then black on top give the embossed title.
    // The white and gray copies are the title's edge: a screen reader reads the title once.
    ProductName1 = placed(new AccessibleLabel(AccessibleLabel::Kind::Echo, this), "ProductName1", 248, 36);
    styleLabel(ProductName1, QStringLiteral("Courier New"), 48, true, Qt::white);
    ProductName3 = placed(new AccessibleLabel(AccessibleLabel::Kind::Echo, this), "ProductName3", 248, 35);
    styleLabel(ProductName3, QStringLiteral("Courier New"), 48, true, Qt::gray);
    // Made last among the three, so it stacks above the white and gray copies.
    ProductName2 = placedLabel(this, "ProductName2", 248, 34);
    styleLabel(ProductName2, QStringLiteral("Courier New"), 48, true, Qt::black);
    Version = placedLabel(this, "Version", 248, 107);
    styleLabel(Version, QStringLiteral("Sans Serif"), 13, false, Qt::black);
    URL = placedLabel<LinkLabel>(this, "URL", 248, 181);
    styleLabel(URL, QStringLiteral("Sans Serif"), 11, false, Qt::blue);
    QFont underlined = URL->font();
    underlined.setUnderline(true);
    URL->setFont(underlined);
    Label1 = placedLabel(this, "Label1", 248, 200);
    styleLabel(Label1, QStringLiteral("Sans Serif"), 11, false, Qt::blue);
    Label1->setText(QStringLiteral("E-Mail:"));
    // Sized to its text so it ends before EMAIL at x 288.
    Label1->adjustSize();
    EMAIL = placedLabel<LinkLabel>(this, "EMAIL", 288, 198);
    styleLabel(EMAIL, QStringLiteral("Sans Serif"), 11, false, Qt::blue);
    // The links open by a click or, once Tab has reached them, by Enter or Space.
    connect(URL, &LinkLabel::activated, this, &TAboutForm::URLClick);
    connect(EMAIL, &LinkLabel::activated, this, &TAboutForm::EMAILClick);
    // Needed for the gesture's first step.
    Company->installEventFilter(this);
    Bevel2 = new QFrame(this);
    Bevel2->setObjectName(QStringLiteral("Bevel2"));
    Bevel2->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    Bevel2->setGeometry(248, 232, 241, 2);

    ThankButton = new QPushButton(QStringLiteral("Thank"), this);
    ThankButton->setObjectName(QStringLiteral("ThankButton"));
    ThankButton->setGeometry(256, 336, 75, 25);
    // Keeps the Thank button from becoming the default when it takes focus, so Enter stays on OK.
    ThankButton->setAutoDefault(false);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(464, 336, 73, 25);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ThankButton, &QPushButton::clicked, this, &TAboutForm::ThankButtonClick);
}

void TAboutForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Enter closes the window, rather than opening a link the focus was left on the last time.
    Button1->setFocus(Qt::OtherFocusReason);
}

// Only presses and releases are handled, and every event is still passed on, so nothing is
// swallowed.
bool TAboutForm::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (!press && !release)
        return QDialog::eventFilter(watched, event);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // A left release on the company label arms the gesture.
    if (release && mouse->button() == Qt::LeftButton && watched == Company)
        CompanyTopClick();
    // The position is in Image1's coordinates, the frame pressArea and releaseArea are tested in.
    if (watched == Image1) {
        if (press)
            Image1MouseDown(mouse->position().toPoint(), mouse->modifiers());
        else
            Image1MouseUp(mouse->position().toPoint(), mouse->modifiers());
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutForm::URLClick()
{
    OpenDocument(URL->text());
}

void TAboutForm::EMAILClick()
{
    OpenDocument(QStringLiteral("mailto:") + EMAIL->text());
}

// Reads ExeFolder + ProductFileStem + "_thank.txt". Line ends are stripped, CR as well as LF, and
// lines starting with "//" are left out: "// note\r\nHello\r\n" shows just "Hello". Opening is
// modal.
void TAboutForm::ThankButtonClick()
{
    // Nothing happens when no thank form has been set.
    if (!m_thankForm)
        return;
    m_thankForm->Memo1->clear();
    const GlobalSettings &g = Globals();
    QFile file(g.ExeFolder + g.ProductFileStem + QStringLiteral("_thank.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        // Shown for any failure to open, not only a missing file.
        ShowErrorBox(QStringLiteral("File not found"));
        return;
    }
    QStringList shown;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (!line.startsWith("//"))
            shown.append(QString::fromUtf8(line));
    }
    m_thankForm->Memo1->setPlainText(shown.join(QLatin1Char('\n')));
    m_thankForm->Button1->setFocus();
    m_thankForm->exec();
}

void TAboutForm::CompanyTopClick()
{
    // Step one of the gesture; it may be repeated any number of times.
    m_gesture = 1;
}

void TAboutForm::Image1MouseDown(const QPoint &pos, Qt::KeyboardModifiers modifiers)
{
    // Exact equality: Ctrl+Shift+Alt does not count.
    const bool keys = modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
    // Any press that is not the armed, correct one resets the gesture to 0.
    m_gesture = (m_gesture == 1 && keys && pressArea().contains(pos)) ? 2 : 0;
}

void TAboutForm::Image1MouseUp(const QPoint &pos, Qt::KeyboardModifiers modifiers)
{
    const bool keys = modifiers == (Qt::ControlModifier | Qt::AltModifier);
    // The gesture is reset afterwards whether or not it completed.
    if (m_gesture == 2 && keys && releaseArea().contains(pos))
        Memo1->show();
    m_gesture = 0;
}
