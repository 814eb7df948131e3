/*
 * Ranks the severity names that libburn and libisofs use, and words their messages for the debug
 * log and stderr. isDebug rests on severityRank, and logMessage puts describe's text after the
 * library, severity and code.
 */
#include "engine/shared/LibraryMessages.h"
#include "base/DebugLog.h"
#include "base/StdErr.h"
#include "base/SystemError.h"

#include <QByteArray>

#include <array>
#include <cstdio>
#include <cstring>

namespace DiscLibraries {

int severityRank(const QString &severity)
{
    static const std::array<const char *, 11> names {"ALL",   "DEBUG",  "UPDATE",  "NOTE",  "HINT", "WARNING",
                                                     "SORRY", "MISHAP", "FAILURE", "FATAL", "ABORT"};
    for (size_t i = 0; i < names.size(); ++i) {
        if (severity.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return int(i) - 1;
    }
    // An unknown or empty name recurses once and ranks as WARNING, which is 4.
    return severityRank(QStringLiteral("WARNING"));
}

bool isDebug(const LibraryMessage &message)
{
    // Both DEBUG and ALL count as debug.
    return severityRank(message.severity) <= 0;
}

QString describe(const LibraryMessage &message)
{
    QString text = message.text.trimmed();
    if (message.osErrno != 0)
        text += QStringLiteral(" (%1)").arg(SystemErrorText(message.osErrno));
    return text;
}

void logMessage(const LibraryMessage &message)
{
    // The code is printed as eight hex digits, zero-padded; through uint a negative code such as
    // -1 prints as ffffffff.
    DebugLog::line(QStringLiteral("%1 %2 0x%3: %4")
                       .arg(message.library, message.severity)
                       .arg(uint(message.code), 8, 16, QLatin1Char('0'))
                       .arg(describe(message)));
}

void logLine(const QString &text)
{
    StdErr::line(DebugLog::program() + QStringLiteral(": ") + text);
}

} // namespace DiscLibraries
