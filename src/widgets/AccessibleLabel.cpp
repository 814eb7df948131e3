/*
 * Makes a label of a given kind; the first one made installs the factory that describes labels to
 * screen readers.
 */
#include "widgets/AccessibleLabel.h"

#include "widgets/LabelAccessible.h"

#include <QAccessible>

AccessibleLabel::AccessibleLabel(Kind kind, QWidget *parent)
    : QLabel(parent)
    , m_kind(kind)
{
    static const bool installed = [] {
        QAccessible::installFactory(&LabelAccessible::factory);
        return true;
    }();
    Q_UNUSED(installed);
}
