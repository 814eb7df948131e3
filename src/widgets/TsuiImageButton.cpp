/*
 * Implements the picture button's behaviour. Property setters store a value and repaint, and the
 * picture setters also resize the button to its normal picture when auto-size is on and it has a
 * parent. Mouse release, key release, the Default and Cancel shortcuts and the accessible press
 * action all end in Click. Click clears the pressed look, closes an enclosing dialog with a
 * non-zero modal result, then triggers the bound action or emits OnClick. The hover, pressed,
 * left-down and keyboard-focus flags are shared by the event handlers and read by paintEvent
 * through pictureForState, so each handler that changes one calls update.
 */
#include "widgets/TsuiImageButton.h"

#include "widgets/KeyboardUse.h"
#include "widgets/TsuiImageButtonAccessible.h"

#include <QAccessible>
#include <QAction>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>

#include <algorithm>

namespace {

// The keys that push the button: their press shows the pressed picture and their release clicks.
bool isPushKey(int key)
{
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

TsuiImageButton::TsuiImageButton(QWidget *parent)
    : QWidget(parent)
{
    // The function-local static is initialised once per process, so only the first button
    // constructed installs the accessibility factory.
    static const bool accessible = [] {
        QAccessible::installFactory(&TsuiImageButtonAccessible::factory);
        return true;
    }();
    Q_UNUSED(accessible);
    KeyboardUse::follow();
    setFocusPolicy(Qt::StrongFocus);
    // Opaque until setTransparent says otherwise, because a non-transparent paint fills the whole
    // rect with Color first and Qt need not paint the parent beneath.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setBackgroundRole(QPalette::Button);
    // The default size until auto-size applies a picture; it matches the fallback in sizeHint.
    resize(75, 25);
    // While a left press is held, the timer emits OnMouseContinuouslyDown every interval.
    // leftPress starts it; release, leave, disabling and a Click during a press stop it.
    connect(&m_repeat, &QTimer::timeout, this, &TsuiImageButton::OnMouseContinuouslyDown);
}

TsuiImageButton::~TsuiImageButton() = default;

void TsuiImageButton::setChecked(bool checked)
{
    // The first call makes the button checkable and counts as a change even when the value matches
    // the unchecked default: setChecked(false) on a new button still notifies. After that, only a
    // different value does.
    const bool changed = !m_checkable || checked != m_checked;
    m_checkable = true;
    m_checked = checked;
    if (changed && QAccessible::isActive()) {
        QAccessible::State state;
        // The flag marks which state changed, not its new value; the accessible interface reads
        // the value from isChecked.
        state.checked = true;
        QAccessibleStateChangeEvent event(this, state);
        QAccessible::updateAccessibility(&event);
    }
}

void TsuiImageButton::setPicNormal(const TsuiPicture &picture)
{
    m_picNormal = picture;
    applyAutoSize();
    update();
}

void TsuiImageButton::setPicMouseOn(const TsuiPicture &picture)
{
    m_picMouseOn = picture;
    applyAutoSize();
    update();
}

void TsuiImageButton::setPicMouseDown(const TsuiPicture &picture)
{
    m_picMouseDown = picture;
    applyAutoSize();
    update();
}

void TsuiImageButton::setPicDisabled(const TsuiPicture &picture)
{
    m_picDisabled = picture;
    applyAutoSize();
    update();
}

void TsuiImageButton::setAutoSize(bool value)
{
    m_autoSize = value;
    applyAutoSize();
    update();
}

void TsuiImageButton::applyAutoSize()
{
    // A button without a parent is not resized; changeEvent calls this again on ParentChange. A
    // 40x20 normal picture makes the button 40x20.
    if (parentWidget() && m_autoSize && m_picNormal.isValid())
        resize(m_picNormal.size());
}

void TsuiImageButton::setTransparent(bool value)
{
    m_transparent = value;
    // A transparent button paints only its picture; Qt composes the parent beneath it.
    setAttribute(Qt::WA_OpaquePaintEvent, !value);
    update();
}

void TsuiImageButton::setStretch(bool value)
{
    m_stretch = value;
    update();
}

void TsuiImageButton::setDrawFocused(bool value)
{
    m_drawFocused = value;
    update();
}

void TsuiImageButton::setFocusedRectMargin(int value)
{
    m_focusedRectMargin = value;
    update();
}

void TsuiImageButton::setCaption(const QString &text)
{
    m_caption = text;
    update();
}

bool TsuiImageButton::TabStop() const
{
    // Any focus policy but NoFocus is a tab stop; setTabStop switches only between StrongFocus and
    // NoFocus.
    return focusPolicy() != Qt::NoFocus;
}

void TsuiImageButton::setTabStop(bool value)
{
    setFocusPolicy(value ? Qt::StrongFocus : Qt::NoFocus);
}

QColor TsuiImageButton::Color() const
{
    return palette().color(QPalette::Button);
}

void TsuiImageButton::setColor(const QColor &colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Button, colour);
    setPalette(p);
    update();
}

void TsuiImageButton::setDefault(bool value)
{
    // Default() is whether the shortcut exists, so repeating true makes no second Return shortcut,
    // and repeating false deletes nothing.
    if (value == Default())
        return;
    if (!value) {
        delete std::exchange(m_defaultShortcut, nullptr);
        return;
    }
    // Return anywhere in the button's window clicks it while it is enabled. The shortcut is a
    // child of the button and is deleted with it.
    m_defaultShortcut = new QShortcut(QKeySequence(Qt::Key_Return), this);
    m_defaultShortcut->setContext(Qt::WindowShortcut);
    connect(m_defaultShortcut, &QShortcut::activated, this, [this] {
        if (isEnabled())
            Click();
    });
}

void TsuiImageButton::setCancel(bool value)
{
    if (value == Cancel())
        return;
    if (!value) {
        delete std::exchange(m_cancelShortcut, nullptr);
        return;
    }
    m_cancelShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_cancelShortcut->setContext(Qt::WindowShortcut);
    connect(m_cancelShortcut, &QShortcut::activated, this, [this] {
        if (isEnabled())
            Click();
    });
}

void TsuiImageButton::setAction(QAction *action)
{
    // Only this action's connections to this button are cut; its other receivers keep theirs.
    if (m_action)
        disconnect(m_action, nullptr, this, nullptr);
    m_action = action;
    if (!action)
        return;
    connect(action, &QAction::changed, this, &TsuiImageButton::followAction);
    // Takes the new action's enabled state, visibility and text at once instead of waiting for its
    // next change.
    followAction();
}

void TsuiImageButton::followAction()
{
    if (!m_action)
        return;
    setEnabled(m_action->isEnabled());
    setVisible(m_action->isVisible());
    setCaption(m_action->text());
}

const TsuiPicture &TsuiImageButton::pictureForState() const
{
    // Disabled wins over pressed, and pressed over hover. An empty picture for the chosen state
    // falls back to the normal one, so a button with only a normal picture looks the same in every
    // state.
    const auto orNormal = [this](const TsuiPicture &picture) -> const TsuiPicture & {
        return picture.isEmpty() ? m_picNormal : picture;
    };
    if (!isEnabled())
        return orNormal(m_picDisabled);
    if (m_pressed)
        return orNormal(m_picMouseDown);
    if (m_hover)
        return orNormal(m_picMouseOn);
    return m_picNormal;
}

QImage TsuiImageButton::currentPicture() const
{
    return pictureForState().bitmap();
}

QSize TsuiImageButton::sizeHint() const
{
    return m_picNormal.isValid() ? m_picNormal.size() : QSize(75, 25);
}

void TsuiImageButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // This fill keeps the promise made by the opaque-paint attribute that the whole rect is
    // painted.
    if (!m_transparent)
        p.fillRect(rect(), Color());

    const TsuiPicture &picture = pictureForState();
    if (!picture.isEmpty()) {
        // Stretching scales the picture to the whole button; otherwise it sits at the top-left at
        // its own size and may leave part of the fill showing.
        const QImage image = m_transparent ? picture.keyedBitmap() : picture.bitmap();
        if (m_stretch)
            p.drawImage(rect(), image);
        else
            p.drawImage(0, 0, image);
    }

    if (showsFocusMark())
        paintFocusMark(p);

    // A caption of only spaces draws nothing. Otherwise it is centred on one line, on top of the
    // picture and the focus mark.
    if (!m_caption.trimmed().isEmpty()) {
        p.setPen(palette().color(QPalette::ButtonText));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_caption);
    }
}

bool TsuiImageButton::showsFocusMark() const
{
    // The mark needs focus and a tab stop, and then either DrawFocused or keyboard use.
    return hasFocus() && TabStop() && (m_drawFocused || m_keyboardFocus);
}

void TsuiImageButton::paintFocusMark(QPainter &p) const
{
    // Dark dots on a light line, two pixels wide: visible on the blue skin and on the light buttons alike.
    const qreal m = m_focusedRectMargin + 1;
    // With the default margin of 2 the inset is 3, so a 40x20 button gets a frame at (3,3) of size
    // 34x14. The solid white line is drawn first and the dotted dark line on top of it.
    const QRectF mark = QRectF(rect()).adjusted(m, m, -m, -m);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawRect(mark);
    p.setPen(QPen(QColor(0x10, 0x10, 0x10), 2, Qt::DotLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawRect(mark);
}

void TsuiImageButton::focusInEvent(QFocusEvent *event)
{
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
        // Also given when a dialog opens or the focused button is disabled: a mark only where the
        // keyboard is in use.
        m_keyboardFocus = KeyboardUse::inUse(this);
        break;
    case Qt::ShortcutFocusReason:
        m_keyboardFocus = true;
        break;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
        // The focus comes back to where it was, and looks as it did.
        break;
    default:
        // Mouse focus and any other reason clear the mark.
        m_keyboardFocus = false;
        break;
    }
    QWidget::focusInEvent(event);
}

void TsuiImageButton::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hover = true;
    update();
    // Hover is set before the signal, so a listener already sees isHover() as true.
    Q_EMIT OnMouseEnter();
}

void TsuiImageButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hover = false;
    // m_leftDown stays set, so the release that ends this press is still taken here and judged by
    // its position.
    m_pressed = false;
    m_repeat.stop();
    update();
    Q_EMIT OnMouseExit();
}

void TsuiImageButton::leftPress()
{
    m_pressed = true;
    // A mouse press clears keyboard use before taking focus, so a click draws no mark.
    m_keyboardFocus = false;
    m_leftDown = true;
    if (!m_repeat.isActive()) {
        // A press while the timer already runs keeps its interval; a negative interval is taken as
        // zero.
        m_repeat.setInterval(std::max(m_repeatInterval, 0));
        m_repeat.start();
    }
    // MouseFocusReason lands in the default case of focusInEvent, which keeps the mark off.
    if (TabStop() && isEnabled() && isVisible())
        setFocus(Qt::MouseFocusReason);
    update();
}

void TsuiImageButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        leftPress();
    QWidget::mousePressEvent(event);
}

void TsuiImageButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click is a press like the first: two clicks in all.
    if (event->button() == Qt::LeftButton)
        leftPress();
    event->accept();
}

bool TsuiImageButton::outside(const QPoint &pos) const
{
    // The edges at width and height count as inside: on a 40-wide button x = 40 is inside and x =
    // 41 is outside.
    return pos.x() < 0 || pos.y() < 0 || pos.x() > width() || pos.y() > height();
}

void TsuiImageButton::mouseMoveEvent(QMouseEvent *event)
{
    // Once dragged off, the press stays released even when the pointer comes back.
    if (outside(event->position().toPoint()) && (m_hover || m_pressed)) {
        m_hover = false;
        m_pressed = false;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void TsuiImageButton::mouseReleaseEvent(QMouseEvent *event)
{
    // A release with no left press on this button before it is ignored.
    if (event->button() == Qt::LeftButton && m_leftDown) {
        m_leftDown = false;
        m_repeat.stop();
        if (!outside(event->position().toPoint()))
            Click();
    }
    QWidget::mouseReleaseEvent(event);
}

void TsuiImageButton::keyPressEvent(QKeyEvent *event)
{
    // Any key counts as keyboard use, so the mark appears even for keys the button passes on.
    if (!m_keyboardFocus) {
        m_keyboardFocus = true;
        update();
    }
    if (isPushKey(event->key())) {
        // Auto-repeated presses change nothing but are still accepted, so they do not reach the
        // parent.
        if (!event->isAutoRepeat()) {
            m_pressed = true;
            update();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TsuiImageButton::keyReleaseEvent(QKeyEvent *event)
{
    if (isPushKey(event->key()) && !event->isAutoRepeat()) {
        // Only a press seen here clicks: a push key held down before the focus arrived, or a press
        // cleared by Click, gives nothing on release.
        if (m_pressed) {
            m_pressed = false;
            update();
            Click();
        }
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void TsuiImageButton::changeEvent(QEvent *event)
{
    // Disabling during a press drops it, so the release that follows does not click.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        m_pressed = false;
        m_leftDown = false;
        m_repeat.stop();
    }
    // Getting a parent is the first moment auto-size can apply.
    if (event->type() == QEvent::ParentChange)
        applyAutoSize();
    QWidget::changeEvent(event);
}

void TsuiImageButton::Click()
{
    // Click can come with no press, from a shortcut or an accessible action; the pressed state is
    // cleared only when it is set.
    if (m_pressed) {
        m_repeat.stop();
        m_pressed = false;
        update();
    }
    // window() is the top-level window, and only a QDialog is closed, with the modal result as its
    // done() code.
    if (auto *dialog = qobject_cast<QDialog *>(window())) {
        // A zero result leaves the dialog open.
        if (m_modalResult != 0)
            dialog->done(m_modalResult);
    }
    // A bound action takes the click instead of OnClick, so a listener connects to one or the
    // other.
    if (m_action)
        m_action->trigger();
    else
        Q_EMIT OnClick();
}
