/*
 * Shows the image check as one coloured line: colourOf chooses the text colour for each tone, and
 * showResult sets it, makes Bad bold, shortens the text to the label's width and puts the full
 * words in the tooltip and the accessible description. showChecking is showResult in the Plain
 * tone with no details, and showNothing empties all of it.
 */
#include "jobs/ImageCheckLine.h"

#include <QPalette>

namespace {

QColor colourOf(ImageCheckLine::Tone tone)
{
    // Dark enough to read on the page's light face.
    switch (tone) {
    case ImageCheckLine::Tone::Good:
        return QColor(0x1b, 0x7a, 0x2e);
    case ImageCheckLine::Tone::Caution:
        return QColor(0x9a, 0x5b, 0x00);
    case ImageCheckLine::Tone::Bad:
        return QColor(0xc0, 0x10, 0x10);
    case ImageCheckLine::Tone::Plain:
        break;
    }
    return QColor(0x30, 0x30, 0x30);
}

} // namespace

ImageCheckLine::ImageCheckLine(QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("LblImageCheck"));
    setAccessibleName(QStringLiteral("Image check"));
    // Plain text, so a file name holding markup characters is shown as it is.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    showNothing();
}

void ImageCheckLine::showChecking(int percent)
{
    // For example, 42 shows "... 42 %" in the Plain tone; with no details, the tooltip repeats the
    // line.
    showResult(QStringLiteral("Checking the image against its publisher's checksum... %1 %").arg(percent),
               Tone::Plain, {});
}

void ImageCheckLine::showResult(const QString &text, Tone tone, const QStringList &details)
{
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, colourOf(tone));
    setPalette(colours);
    QFont face = font();
    // Bold is set or cleared on each call, so a Bad result's bold does not carry over to the next
    // tone.
    face.setBold(tone == Tone::Bad);
    setFont(face);
    // One line: what does not fit is elided, and said in full in the tooltip.
    setText(fontMetrics().elidedText(text, Qt::ElideRight, width()));
    // Each detail goes on its own tooltip line; with none, the short text itself is used.
    const QString full = details.isEmpty() ? text : details.join(QLatin1Char('\n'));
    setToolTip(full);
    setAccessibleDescription(full);
}

void ImageCheckLine::showNothing()
{
    clear();
    setToolTip({});
    setAccessibleDescription(QStringLiteral("No checksum list or signature lies beside the image."));
}
