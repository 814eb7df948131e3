/*
 * Makes a drop-down list; the first one made installs the factory that names lists by their labels
 * for screen readers.
 */
#include "widgets/LabelledComboBox.h"

#include "widgets/ListFieldAccessible.h"

#include <QAccessible>

LabelledComboBox::LabelledComboBox(QWidget *parent)
    : QComboBox(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(&ListFieldAccessible::factory);
        return true;
    }();
    Q_UNUSED(installed);
}
