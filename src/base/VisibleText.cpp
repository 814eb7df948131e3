/*
 * Escapes control characters through one shared loop. The two public functions run that loop with
 * line breaks either escaped or kept.
 */
#include "base/VisibleText.h"

namespace VisibleText {

namespace {

// Tab and carriage return are always escaped, and line feed is escaped unless keepLines is set.
// Any other control character becomes \x and two hex digits, so U+0007 gives \x07. Everything else
// is copied as it is.
QString shown(const QString &text, bool keepLines)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            result += keepLines ? QStringLiteral("\n") : QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            result += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            result += QStringLiteral("\\r");
        else if (c.category() == QChar::Other_Control)
            result += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            result += c;
    }
    return result;
}

} // namespace

QString controlsShown(const QString &text)
{
    return shown(text, false);
}

QString controlsShownButLines(const QString &text)
{
    return shown(text, true);
}

} // namespace VisibleText
