/*
 * Describes a LabelledComboBox to screen readers as a combo box named by its accessible name,
 * falling back to its current entry, and exposes that entry through a read-only text interface.
 * Its children follow Qt's own layout for a list: the pop-up frame first, then the line edit when
 * the list is editable. Both its own actions open the pop-up. The selection, caret and geometry
 * queries answer as if nothing were selected and the caret sat at the start.
 */
#include "widgets/ListFieldAccessible.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

QAccessibleInterface *ListFieldAccessible::factory(const QString &className, QObject *object)
{
    if (className == QLatin1String("LabelledComboBox") && object && object->isWidgetType())
        return new ListFieldAccessible(static_cast<QComboBox *>(object));
    return nullptr;
}

ListFieldAccessible::ListFieldAccessible(QComboBox *list)
    : QAccessibleWidget(list, QAccessible::ComboBox)
{ }

QComboBox *ListFieldAccessible::list() const
{
    return static_cast<QComboBox *>(widget());
}

QString ListFieldAccessible::current() const
{
    // An editable list's typed text can differ from its current item, so the line edit is read
    // whenever there is one.
    return list()->isEditable() && list()->lineEdit() ? list()->lineEdit()->text() : list()->currentText();
}

void *ListFieldAccessible::interface_cast(QAccessible::InterfaceType t)
{
    // Without this cast, assistive technology would not find the text interface the class also
    // inherits.
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(t);
}

QString ListFieldAccessible::text(QAccessible::Text t) const
{
    // An empty accessible name falls back to the current entry, so an unlabelled list still has a
    // name.
    if (t == QAccessible::Name && !widget()->accessibleName().isEmpty())
        return widget()->accessibleName();
    if (t == QAccessible::Name || t == QAccessible::Value)
        return current();
    return QAccessibleWidget::text(t);
}

// The children Qt's own interface gives a list: the pop-up's frame, then the text field when editable.
int ListFieldAccessible::childCount() const
{
    return list()->isEditable() && list()->lineEdit() ? 2 : 1;
}

QAccessibleInterface *ListFieldAccessible::child(int index) const
{
    // The view's parent is the pop-up frame that holds it; an index with nothing behind it gives
    // null.
    if (index == 0 && list()->view())
        return QAccessible::queryAccessibleInterface(list()->view()->parentWidget());
    if (index == 1 && list()->isEditable() && list()->lineEdit())
        return QAccessible::queryAccessibleInterface(list()->lineEdit());
    return nullptr;
}

int ListFieldAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // Anything other than the pop-up frame or the line edit gives -1.
    if (list()->view() && child->object() == list()->view()->parentWidget())
        return 0;
    if (list()->isEditable() && child->object() == list()->lineEdit())
        return 1;
    return -1;
}

QStringList ListFieldAccessible::actionNames() const
{
    // Show-menu and press come ahead of the base actions.
    return QStringList {showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
}

void ListFieldAccessible::doAction(const QString &actionName)
{
    if (actionName == showMenuAction() || actionName == pressAction())
        list()->showPopup();
    else
        QAccessibleWidget::doAction(actionName);
}

void ListFieldAccessible::selection(int, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
}

int ListFieldAccessible::selectionCount() const
{
    return 0;
}

void ListFieldAccessible::addSelection(int, int)
{ }

void ListFieldAccessible::removeSelection(int)
{ }

void ListFieldAccessible::setSelection(int, int, int)
{ }

int ListFieldAccessible::cursorPosition() const
{
    return 0;
}

void ListFieldAccessible::setCursorPosition(int)
{ }

QString ListFieldAccessible::text(int startOffset, int endOffset) const
{
    const QString whole = current();
    // A negative start or a reversed range gives an empty string; an end past the text is clipped
    // by mid, so for "ABCDE" the range 1 to 10 gives "BCDE".
    if (startOffset < 0 || endOffset < startOffset)
        return QString();
    return whole.mid(startOffset, endOffset - startOffset);
}

int ListFieldAccessible::characterCount() const
{
    return int(current().size());
}

QRect ListFieldAccessible::characterRect(int) const
{
    return QRect();
}

int ListFieldAccessible::offsetAtPoint(const QPoint &) const
{
    return -1;
}

void ListFieldAccessible::scrollToSubstring(int, int)
{ }

// One run spans the whole entry and carries no attributes.
QString ListFieldAccessible::attributes(int, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}
