#include "widgets/TsuiImageButtonAccessible.h"

#include "widgets/TsuiImageButton.h"

#include <QPointer>

TsuiImageButtonAccessible::TsuiImageButtonAccessible(TsuiImageButton *button)
    : QAccessibleWidget(button, QAccessible::Button)
{ }

TsuiImageButton *TsuiImageButtonAccessible::button() const
{
    return static_cast<TsuiImageButton *>(widget());
}

QString TsuiImageButtonAccessible::text(QAccessible::Text t) const
{
    // A caption drawn over the picture is the name when nobody gave the button one.
    if (t == QAccessible::Name && button()->accessibleName().isEmpty())
        return button()->Caption().trimmed();
    return QAccessibleWidget::text(t);
}

QAccessible::State TsuiImageButtonAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    if (button()->isCheckable()) {
        state.checkable = true;
        state.checked = button()->isChecked();
    }
    return state;
}

QStringList TsuiImageButtonAccessible::actionNames() const
{
    QStringList names;
    if (widget()->isEnabled())
        names.append(pressAction());
    return names + QAccessibleWidget::actionNames();
}

void TsuiImageButtonAccessible::doAction(const QString &actionName)
{
    if (actionName != pressAction()) {
        QAccessibleWidget::doAction(actionName);
        return;
    }
    // The same click as the mouse's and the keyboard's: a disabled button ignores it. It runs after the
    // press has returned: a command that opens a modal window would hold the screen reader's call
    // until that window closed.
    if (!widget()->isEnabled() || !widget()->isVisible())
        return;
    QPointer<TsuiImageButton> target = button();
    QMetaObject::invokeMethod(
        target,
        [target] {
            if (target && target->isEnabled() && target->isVisible())
                target->Click();
        },
        Qt::QueuedConnection);
}

QStringList TsuiImageButtonAccessible::keyBindingsForAction(const QString &actionName) const
{
    if (actionName == pressAction())
        return {QStringLiteral("Space")};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}

QAccessibleInterface *TsuiImageButtonAccessible::factory(const QString &className, QObject *object)
{
    if (className == QLatin1String("TsuiImageButton") && object && object->isWidgetType())
        return new TsuiImageButtonAccessible(static_cast<TsuiImageButton *>(object));
    return nullptr;
}
