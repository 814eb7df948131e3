#pragma once

#include <QLabel>
#include <QStringList>

// One line beside the image field of the burn page: what the check of the chosen image found, in
// words and in colour; the whole of it in the tooltip and the accessible description.
class ImageCheckLine final : public QLabel
{
    Q_OBJECT
public:
    enum class Tone { Good, Caution, Bad, Plain };

    explicit ImageCheckLine(QWidget *parent = nullptr);

    void showChecking(int percent);
    void showResult(const QString &text, Tone tone, const QStringList &details);
    void showNothing();
};
