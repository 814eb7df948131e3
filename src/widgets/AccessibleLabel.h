#pragma once

#include <QLabel>

// A label whose purpose a screen reader cannot take from its look: Qt shows a label holding a picture
// as a nameless image, and every label as its own words. `LabelAccessible` says what it is for.
class AccessibleLabel final : public QLabel
{
    Q_OBJECT

public:
    enum class Kind {
        // A picture of words: a label with those words (its accessible name), labelling its buddy.
        PictureWords,
        // The same words again, drawn for the look (an embossed title's shadows): left out.
        Echo,
        // Words that change while a job runs (its progress): a status line, named by what it shows,
        // announced as it changes without taking the focus.
        Live,
    };

    explicit AccessibleLabel(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};
