#pragma once

#include <QComboBox>

// A drop-down list named by its label: `ListFieldAccessible` gives it to a screen reader as the label's
// words with its current entry as its text.
class LabelledComboBox final : public QComboBox
{
    Q_OBJECT

public:
    explicit LabelledComboBox(QWidget *parent = nullptr);
};
