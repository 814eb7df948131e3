#pragma once

#include <QString>

// The messages libburn and libisofs queue: how they rank, and the debug log's line of them (base/DebugLog:
// stderr when asked for; the program has no log file). Both halves of the engine read them: the drive
// side a job's, the image side those of a disc's folders being read.
namespace DiscLibraries {

// One message of libburn (or libisofs), as the library queues it.
struct LibraryMessage
{
    int code = 0;
    QString severity; // "DEBUG", "NOTE", "SORRY", "FAILURE", "FATAL", ...
    int osErrno = 0;
    QString text;
    QString library = QStringLiteral("libburn");
};

// Rank of a severity name: DEBUG 0, ALL below it, ABORT highest; unknown names rank as WARNING.
int severityRank(const QString &severity);
bool isDebug(const LibraryMessage &message);
// The text with the system's reason appended when the message carries an errno.
QString describe(const LibraryMessage &message);
// On the debug log only: the library's words and codes tell a user nothing.
void logMessage(const LibraryMessage &message);
// A line of the engine's own on stderr, under the program's name.
void logLine(const QString &text);

} // namespace DiscLibraries
