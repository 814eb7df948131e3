/*
 * Writes text to stderr in the local 8-bit encoding and flushes after each write; line() first
 * escapes control characters other than line breaks, then adds the line end.
 */
#include "base/StdErr.h"
#include "base/VisibleText.h"

#include <cstdio>

namespace StdErr {

void write(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void line(const QString &text)
{
    write(VisibleText::controlsShownButLines(text) + QLatin1Char('\n'));
}

} // namespace StdErr
