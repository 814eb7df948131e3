#pragma once

#include <QAccessibleWidget>

class QComboBox;

// A drop-down list as a screen reader gets it on this desktop: named by its label ("Recorder"), its
// current entry as its text. Qt names a list by its current entry on Linux and leaves the label to a
// relation, so the list would be read as "D:Vendor Product" with no word of what it is for.
class ListFieldAccessible final : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    // Installed once, by the first `LabelledComboBox` made.
    static QAccessibleInterface *factory(const QString &className, QObject *object);

    explicit ListFieldAccessible(QComboBox *list);

    void *interface_cast(QAccessible::InterfaceType t) override;
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

    // The current entry, read only.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    QComboBox *list() const;
    QString current() const;
};
