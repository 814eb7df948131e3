/*
 * Gives screen readers a label's role, state, name and relations by its kind: a live label is a
 * status bar named by its current text, an echo is marked invisible with no name, and a picture of
 * words takes its accessible name and reports its buddy field as labelled by it.
 */
#include "widgets/LabelAccessible.h"

LabelAccessible::LabelAccessible(AccessibleLabel *label)
    : QAccessibleWidget(label,
                        label->kind() == AccessibleLabel::Kind::Live ? QAccessible::StatusBar
                                                                     : QAccessible::StaticText)
{ }

// Qt asks each installed factory by class name; answering only for AccessibleLabel leaves every
// other widget to its usual interface.
QAccessibleInterface *LabelAccessible::factory(const QString &className, QObject *object)
{
    if (className == QLatin1String("AccessibleLabel") && object && object->isWidgetType())
        return new LabelAccessible(static_cast<AccessibleLabel *>(object));
    return nullptr;
}

AccessibleLabel *LabelAccessible::label() const
{
    return static_cast<AccessibleLabel *>(widget());
}

QAccessible::Role LabelAccessible::role() const
{
    return label()->kind() == AccessibleLabel::Kind::Live ? QAccessible::StatusBar : QAccessible::StaticText;
}

QAccessible::State LabelAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    // Marking the shadow copies invisible lets assistive technology pass over them, so a title is
    // read once.
    if (label()->kind() == AccessibleLabel::Kind::Echo)
        state.invisible = true;
    return state;
}

QString LabelAccessible::text(QAccessible::Text t) const
{
    // Only the name depends on the kind; description, help and the other texts come from the base
    // widget interface.
    if (t != QAccessible::Name)
        return QAccessibleWidget::text(t);
    switch (label()->kind()) {
    case AccessibleLabel::Kind::PictureWords:
        return widget()->accessibleName();
    case AccessibleLabel::Kind::Echo:
        return QString();
    case AccessibleLabel::Kind::Live:
        return label()->text();
    }
    // Reached only by a value outside the enum.
    return QString();
}

QList<std::pair<QAccessibleInterface *, QAccessible::Relation>>
LabelAccessible::relations(QAccessible::Relation match) const
{
    QList<std::pair<QAccessibleInterface *, QAccessible::Relation>> found =
        QAccessibleWidget::relations(match);
    // The buddy is added only when the Labelled relation is asked for and a buddy is set; every
    // other relation comes from the base unchanged.
    if (label()->kind() == AccessibleLabel::Kind::PictureWords && (match & QAccessible::Labelled) &&
        label()->buddy()) {
        if (QAccessibleInterface *field = QAccessible::queryAccessibleInterface(label()->buddy()))
            found.append({field, QAccessible::Labelled});
    }
    return found;
}
