/*
 * Drives a TsuiImageButton with synthetic mouse and key events inside an ordinary window, and
 * checks its state flags, its signals and the colours its grab shows. The fixture gives each
 * state's picture its own solid colour with a key-coloured corner. Sampling the middle of a grab
 * therefore tells which picture is drawn, and sampling the corner tells whether the key colour is
 * cut out. Parameterized suites cover the ways focus can arrive and which of them draw the focus
 * mark, and where the accessible name comes from. Other tests cover actions, modal results, repeat
 * events, widths and unreadable pictures.
 */
#include "widgets/TsuiImageButton.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Planted in each test picture's corner; with transparency on, those pixels must show the parent's
// Backdrop instead.
const QColor Key(255, 0, 255);
const QColor Backdrop(0, 128, 128);

// A plain picture of one colour whose top-left 4 x 4 corner holds the key colour.
QImage picture(const QColor &colour, QSize size = {40, 20})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    // Only the 4 x 4 corner is keyed, so the sample at (20, 10) taken by shown() always falls on
    // the plain colour of a 40 x 20 picture.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixelColor(x, y, Key);
    return image;
}

// Three different colours, so one pixel is enough to tell which state picture is drawn.
const QColor NormalColour(200, 30, 30);
const QColor OnColour(30, 200, 30);
const QColor DownColour(30, 30, 200);

class ImageButton : public ::testing::Test
{
protected:
    // The parent fills itself with Backdrop, so transparent key pixels show a known colour. The
    // button sits at (50, 40), and with auto-size on it is expected to take the 40 x 20 picture
    // size.
    void SetUp() override
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(200, 120);
        QPalette p = m_window->palette();
        p.setColor(QPalette::Window, Backdrop);
        m_window->setPalette(p);
        m_window->setAutoFillBackground(true);
        // Owned by m_window, so the raw pointer is freed when the window is destroyed.
        m_button = new TsuiImageButton(m_window.get());
        m_button->move(50, 40);
        m_button->setAutoSize(true);
        m_button->setPicNormal(TsuiPicture(picture(NormalColour)));
        m_button->setPicMouseOn(TsuiPicture(picture(OnColour)));
        m_button->setPicMouseDown(TsuiPicture(picture(DownColour)));
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Events go to the QWindow, so positions are in parent-window coordinates; that is why
    // inside() and outside() use the button's geometry.
    QWindow *handle() const { return m_window->windowHandle(); }
    QPoint inside() const { return m_button->geometry().center(); }
    // The button spans (50, 40) to (89, 59), so this gives (109, 79): off the button but still
    // inside the 200 x 120 window.
    QPoint outside() const { return m_button->geometry().bottomRight() + QPoint(20, 20); }
    // The colour the button shows in the middle of its picture.
    QColor shown() const { return m_button->grab().toImage().pixelColor(20, 10); }

    std::unique_ptr<QWidget> m_window;
    TsuiImageButton *m_button = nullptr;
};

TEST_F(ImageButton, TakesThePictureSizeAndShowsThePictureOfItsState)
{
    EXPECT_EQ(m_button->size(), QSize(40, 20));
    QSignalSpy clicks(m_button, &TsuiImageButton::OnClick);
    QSignalSpy enters(m_button, &TsuiImageButton::OnMouseEnter);
    EXPECT_EQ(shown(), NormalColour);

    // A move with no press gives exactly one enter signal and the mouse-on picture.
    QTest::mouseMove(handle(), inside());
    EXPECT_EQ(enters.size(), 1);
    EXPECT_EQ(shown(), OnColour);

    QTest::mousePress(handle(), Qt::LeftButton, {}, inside());
    EXPECT_EQ(shown(), DownColour);
    // Releasing over the button gives one OnClick and goes back to the mouse-on picture, since the
    // pointer is still there.
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, inside());
    EXPECT_EQ(clicks.size(), 1);
    EXPECT_EQ(shown(), OnColour);

    QTest::mouseMove(handle(), outside());
    EXPECT_EQ(shown(), NormalColour);
}

TEST_F(ImageButton, DraggingOffShowsTheNormalPictureAndReleasingThereDoesNotClick)
{
    QSignalSpy clicks(m_button, &TsuiImageButton::OnClick);
    QTest::mouseMove(handle(), inside());
    QTest::mousePress(handle(), Qt::LeftButton, {}, inside());
    // Leaving while the button is held clears the pressed flag at once, without waiting for the
    // release.
    QTest::mouseMove(handle(), outside());
    EXPECT_FALSE(m_button->isPressed());
    EXPECT_EQ(shown(), NormalColour);
    // Coming back during the same press does not show the pressed picture again.
    QTest::mouseMove(handle(), inside());
    EXPECT_EQ(shown(), NormalColour);
    QTest::mouseMove(handle(), outside());
    // A release away from the button gives no click, and any repeat the press started must have
    // stopped.
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, outside());
    EXPECT_EQ(clicks.size(), 0);
    EXPECT_FALSE(m_button->isRepeating());
}

TEST_F(ImageButton, ADisabledActionLeavesTheButtonLookingNormalAndDeaf)
{
    QAction action;
    QSignalSpy triggered(&action, &QAction::triggered);
    // The button follows the action's enabled, visible and text state, as the checks below show.
    m_button->setAction(&action);
    action.setEnabled(false);
    EXPECT_FALSE(m_button->isEnabled());
    // The whole grab is kept so that later mouse and key input can be shown to change no pixel at
    // all.
    const QImage before = m_button->grab().toImage();
    EXPECT_EQ(before.pixelColor(20, 10), NormalColour); // not greyed

    QTest::mouseMove(handle(), inside());
    QTest::mouseClick(handle(), Qt::LeftButton, {}, inside());
    m_button->setFocus();
    // A key on the disabled button must not trigger the action either.
    QTest::keyClick(m_button, Qt::Key_Space);
    EXPECT_EQ(triggered.size(), 0);
    EXPECT_EQ(m_button->grab().toImage(), before);

    action.setEnabled(true);
    EXPECT_TRUE(m_button->isEnabled());
    action.setVisible(false);
    EXPECT_TRUE(m_button->isHidden());
    action.setVisible(true);
    action.setText(QStringLiteral("Go"));
    EXPECT_EQ(m_button->Caption(), QStringLiteral("Go"));
    QTest::mouseMove(handle(), inside());
    QTest::mouseClick(handle(), Qt::LeftButton, {}, inside());
    // Once the action is enabled again, a click reaches its triggered signal.
    EXPECT_EQ(triggered.size(), 1);
}

TEST_F(ImageButton, SpaceAndEnterClickTheFocusedButton)
{
    QSignalSpy clicks(m_button, &TsuiImageButton::OnClick);
    int expected = 0;
    // Each key presses the button on key-down and clicks it on key-up, so the count rises by one
    // per key.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        m_button->setFocus();
        QTest::keyPress(m_button, key);
        EXPECT_TRUE(m_button->isPressed());
        EXPECT_EQ(shown(), DownColour);
        QTest::keyRelease(m_button, key);
        EXPECT_EQ(clicks.size(), ++expected);
        EXPECT_FALSE(m_button->isPressed());
    }
    // Other keys do nothing.
    QTest::keyClick(m_button, Qt::Key_A);
    EXPECT_EQ(clicks.size(), expected);
}

TEST_F(ImageButton, PressingTakesTheFocusAndStartsTheRepeatEvent)
{
    // A line edit holds the focus first, so the mouse press has to take the focus from it.
    auto *field = new QLineEdit(m_window.get());
    field->setGeometry(0, 0, 40, 20);
    field->show();
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    QSignalSpy repeats(m_button, &TsuiImageButton::OnMouseContinuouslyDown);
    // A 20 ms interval makes the repeat signal arrive well within the 2000 ms wait.
    m_button->setMouseContinuouslyDownInterval(20);

    QTest::mouseMove(handle(), inside());
    QTest::mousePress(handle(), Qt::LeftButton, {}, inside());
    EXPECT_TRUE(m_button->hasFocus());
    EXPECT_TRUE(repeats.wait(2000));
    EXPECT_TRUE(m_button->isRepeating());
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, inside());
    // The release alone must stop the repeat.
    EXPECT_FALSE(m_button->isRepeating());
}

TEST_F(ImageButton, KeyColourShowsTheWindowBehindOnlyWhenTransparent)
{
    // (1, 1) lies in the keyed corner and (20, 10) on the plain body, both in parent coordinates.
    const QPoint keyPixel = m_button->pos() + QPoint(1, 1);
    const QPoint bodyPixel = m_button->pos() + QPoint(20, 10);
    struct Row
    {
        bool transparent;
        QColor atKey;
    };
    for (const Row &row : {Row {true, Backdrop}, Row {false, Key}}) {
        SCOPED_TRACE(row.transparent);
        m_button->setTransparent(row.transparent);
        // The parent is grabbed rather than the button, so whatever shows through the key pixels
        // is in the image.
        const QImage window = m_window->grab().toImage();
        EXPECT_EQ(window.pixelColor(keyPixel), row.atKey);
        EXPECT_EQ(window.pixelColor(bodyPixel), NormalColour);
    }
}

TEST_F(ImageButton, AWiderButtonThanItsPictureShowsItsColourInTheUncoveredColumn)
{
    const QColor page(255, 255, 255);
    // The picture is set while auto-size is still on. The explicit resize then makes the button
    // one column wider than its 80-wide picture.
    m_button->setPicNormal(TsuiPicture(picture(NormalColour, {80, 33})));
    m_button->setAutoSize(false);
    m_button->resize(81, 33);
    m_button->setColor(page);
    const QImage image = m_button->grab().toImage();
    ASSERT_EQ(image.width(), 81);
    for (int y = 0; y < 33; ++y) {
        // For every row, column 80 must show the colour from setColor and column 79 the picture.
        EXPECT_EQ(image.pixelColor(80, y), page) << y;
        EXPECT_EQ(image.pixelColor(79, y), NormalColour) << y;
    }
}

TEST_F(ImageButton, AnUnreadablePictureDrawsTheBlankBitmap)
{
    // One path does not exist and the other names a file that is not an image.
    m_button->setPicMouseOn(TsuiPicture::fromFile(QStringLiteral("/nonexistent/picture.png")));
    m_button->setPicNormal(TsuiPicture::fromFile(QStringLiteral(KESTRANE_TEST_DATA "/../CMakeLists.txt")));
    // The size stays what it was: an unreadable picture has none to take.
    EXPECT_EQ(m_button->size(), QSize(40, 20));
    // Both unreadable pictures fall back to the same blank bitmap, for the normal and the mouse-on
    // state, and its size differs from the button's.
    EXPECT_EQ(m_button->currentPicture().size(), QSize(74, 21));
    QTest::mouseMove(handle(), inside());
    EXPECT_EQ(m_button->currentPicture().size(), QSize(74, 21));
    // Painting with the blank bitmap still produces a grab.
    EXPECT_FALSE(m_button->grab().isNull());
}

TEST_F(ImageButton, AClickCopiesItsModalResultIntoTheDialog)
{
    QDialog dialog;
    auto *button = new TsuiImageButton(&dialog);
    button->setPicNormal(TsuiPicture(picture(NormalColour)));
    dialog.open();
    button->Click(); // 0 closes nothing
    EXPECT_TRUE(dialog.isVisible());
    // Once a result is set, Click hands it to the enclosing dialog, which hides and records it.
    button->setModalResult(QDialog::Accepted);
    button->Click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// How the focus reaches the button, step by step.
enum class Step { Tab, Backtab, Mouse, Program, Space, NeighbourClickedThenOff, NeighbourKeyedThenOff };

// One row: the steps that bring the focus, whether DrawFocused is on, and whether the mark is
// expected afterwards.
struct FocusArrival
{
    const char *name;
    std::vector<Step> steps;
    bool drawFocused;
    bool mark;
};

class FocusMark : public ImageButton, public ::testing::WithParamInterface<FocusArrival>
{
};

// The mark shows where the keyboard is, and only then: a mouse click leaves no frame behind.
TEST_P(FocusMark, IsDrawnOnlyWhenTheKeyboardBroughtOrUsedTheFocus)
{
    const FocusArrival &row = GetParam();
    m_button->setDrawFocused(row.drawFocused);
    auto *field = new QLineEdit(m_window.get()); // after the button in the Tab order
    field->setGeometry(50, 80, 60, 20);
    field->show();
    // Just before the button in the Tab order: when it is disabled, Qt hands its focus on to the button
    // with a Tab reason.
    auto *neighbour = new TsuiImageButton(m_window.get());
    neighbour->setPicNormal(TsuiPicture(picture(NormalColour)));
    neighbour->setAutoSize(true);
    neighbour->move(120, 80);
    neighbour->show();
    // Tab order neighbour, then button, then field, so Tab from the neighbour and Backtab from the
    // field both land on the button.
    QWidget::setTabOrder(neighbour, m_button);
    QWidget::setTabOrder(m_button, field);
    for (Step step : row.steps) {
        switch (step) {
        case Step::Tab:
            neighbour->setFocus();
            QTest::keyClick(neighbour, Qt::Key_Tab);
            break;
        case Step::Backtab:
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Backtab);
            break;
        case Step::Mouse:
            QTest::mouseMove(handle(), inside());
            QTest::mouseClick(handle(), Qt::LeftButton, {}, inside());
            break;
        case Step::Program:
            m_button->setFocus();
            break;
        case Step::Space:
            QTest::keyClick(m_button, Qt::Key_Space);
            break;
        // Disabling the focused neighbour makes Qt pass its focus to the button. Whether the
        // neighbour was clicked or keyed decides if a mark follows.
        case Step::NeighbourClickedThenOff:
            QTest::mouseClick(handle(), Qt::LeftButton, {}, neighbour->geometry().center());
            neighbour->setEnabled(false);
            break;
        case Step::NeighbourKeyedThenOff:
            neighbour->setFocus();
            QTest::keyClick(neighbour, Qt::Key_Space);
            neighbour->setEnabled(false);
            break;
        }
    }
    ASSERT_TRUE(m_button->hasFocus());
    EXPECT_EQ(m_button->showsFocusMark(), row.mark);
    // Grabs taken with and without focus show whether the mark really changes pixels, apart from
    // what showsFocusMark reports.
    const QImage focused = m_button->grab().toImage();
    m_button->clearFocus();
    const QImage unfocused = m_button->grab().toImage();
    EXPECT_EQ(focused != unfocused, row.mark);
    // The mark lies on the inset frame and leaves the middle of the picture alone.
    EXPECT_EQ(focused.pixelColor(20, 10), unfocused.pixelColor(20, 10));
    if (row.mark) {
        // The left edge at the margin must be white or very dark, which the red picture colour is
        // not, so the mark is drawn there.
        const QColor edge = focused.pixelColor(m_button->FocusedRectMargin(), 10);
        EXPECT_TRUE(edge == QColor(Qt::white) || edge.lightness() < 40) << edge.name().toStdString();
    }
}

// Keyboard arrivals draw the mark: Tab, Backtab, a key after a click, and a keyed neighbour. Mouse
// or program arrivals do not, a click after Tab removes the mark, and DrawFocused draws it
// regardless.
INSTANTIATE_TEST_SUITE_P(
    Arrivals, FocusMark,
    ::testing::Values(
        FocusArrival {"Tab", {Step::Tab}, false, true},
        FocusArrival {"Backtab", {Step::Backtab}, false, true},
        FocusArrival {"MouseClick", {Step::Mouse}, false, false},
        FocusArrival {"SetByTheProgram", {Step::Program}, false, false},
        FocusArrival {"MouseClickThenSpace", {Step::Mouse, Step::Space}, false, true},
        FocusArrival {"TabThenMouseClick", {Step::Tab, Step::Mouse}, false, false},
        FocusArrival {"MouseClickWithDrawFocused", {Step::Mouse}, true, true},
        // Qt's own Tab-reason focus, after a mouse click and after a key.
        FocusArrival {"ClickedNeighbourDisabled", {Step::NeighbourClickedThenOff}, false, false},
        FocusArrival {"KeyedNeighbourDisabled", {Step::NeighbourKeyedThenOff}, false, true},
        FocusArrival {
            "TabThenClickedNeighbourDisabled", {Step::Tab, Step::NeighbourClickedThenOff}, false, false}),
    [](const ::testing::TestParamInfo<FocusArrival> &testInfo) { return std::string(testInfo.param.name); });

// A dialog that opens gets its first button focused with a Tab reason: no mark until a key is pressed
// in the dialog itself, whatever keys the window behind it had.
TEST_F(ImageButton, ADialogOpensWithoutAMarkUntilAKeyIsPressedInIt)
{
    // A key pressed in the window behind first, to show it does not carry over to the dialog.
    QTest::keyClick(m_window.get(), Qt::Key_Shift);
    QDialog dialog(m_window.get());
    auto *button = new TsuiImageButton(&dialog);
    button->setPicNormal(TsuiPicture(picture(NormalColour)));
    button->setAutoSize(true);
    auto *other = new TsuiImageButton(&dialog);
    other->setPicNormal(TsuiPicture(picture(OnColour)));
    other->setAutoSize(true);
    other->move(0, 30);
    dialog.resize(100, 80);
    button->setFocus(); // the window's first control, as the progress window names its Cancel
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_TRUE(button->hasFocus());
    EXPECT_FALSE(button->showsFocusMark());
    // The first key pressed in the dialog moves the focus to the other button, which then draws
    // the mark.
    QTest::keyClick(button, Qt::Key_Tab);
    ASSERT_TRUE(other->hasFocus());
    EXPECT_TRUE(other->showsFocusMark());
}

// A screen reader hears the name the button was given, else the caption drawn on it.
struct NameSource
{
    // The row's label; given is the accessible name set on the button, caption is the action text,
    // and heard is the name expected.
    const char *name;
    const char *given;
    const char *caption;
    const char *heard;
};

class SpokenName : public ImageButton, public ::testing::WithParamInterface<NameSource>
{
};

TEST_P(SpokenName, IsTheGivenNameElseTheCaption)
{
    const NameSource &row = GetParam();
    QAction action;
    action.setText(QLatin1String(row.caption));
    m_button->setAction(&action);
    // An empty given name leaves the caption as the source. The caption row shows that spaces
    // around the caption are trimmed.
    m_button->setAccessibleName(QLatin1String(row.given));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(m_button);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_EQ(iface->text(QAccessible::Name), QLatin1String(row.heard));
}

// The None row expects an empty name when neither source has text.
INSTANTIATE_TEST_SUITE_P(Sources, SpokenName,
                         ::testing::Values(NameSource {"Given", "Make ISO", "", "Make ISO"},
                                           NameSource {"CaptionOfTheAction", "", " Go ", "Go"},
                                           NameSource {"GivenOverCaption", "Stop", "Go", "Stop"},
                                           NameSource {"None", "", "", ""}),
                         [](const ::testing::TestParamInfo<NameSource> &testInfo) {
                             return std::string(testInfo.param.name);
                         });

// The press action is a click of a button the user could click: not of a disabled or hidden one.
TEST_F(ImageButton, PressActionClicksOnlyAButtonThatCanBeClicked)
{
    struct Row
    {
        const char *name;
        bool enabled;
        bool visible;
        int clicks;
    };
    const Row rows[] = {
        {"ShownAndEnabled", true, true, 1}, {"Disabled", false, true, 0}, {"Hidden", true, false, 0}};
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(m_button);
    ASSERT_NE(iface, nullptr);
    QAccessibleActionInterface *actions = iface->actionInterface();
    ASSERT_NE(actions, nullptr);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        m_button->setEnabled(row.enabled);
        m_button->setVisible(row.visible);
        // A fresh spy for each row keeps the click counts per row.
        QSignalSpy clicks(m_button, &TsuiImageButton::OnClick);
        // The press action is listed only while the button is enabled, so the Hidden row lists it,
        // yet pressing it gives no click.
        EXPECT_EQ(actions->actionNames().contains(QAccessibleActionInterface::pressAction()), row.enabled);
        actions->doAction(QAccessibleActionInterface::pressAction());
        // The click follows once the press has returned.
        EXPECT_EQ(clicks.size(), 0);
        // Processing queued events delivers the deferred click, and only for the shown, enabled
        // row.
        QCoreApplication::processEvents();
        EXPECT_EQ(clicks.size(), row.clicks);
        // No row leaves the button stuck pressed after the action.
        EXPECT_FALSE(m_button->isPressed());
    }
}

} // namespace
