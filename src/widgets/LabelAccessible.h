#pragma once

#include "widgets/AccessibleLabel.h"

#include <QAccessibleWidget>

// What a screen reader gets of an `AccessibleLabel`, by its kind.
class LabelAccessible final : public QAccessibleWidget
{
public:
    explicit LabelAccessible(AccessibleLabel *label);

    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    QList<std::pair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override;

    // Installed once, by the first such label made.
    static QAccessibleInterface *factory(const QString &className, QObject *object);

private:
    AccessibleLabel *label() const;
};
