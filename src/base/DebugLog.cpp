/*
 * Keeps a process-wide debug switch and a mutex-guarded program name; line() writes the text to
 * standard error as "name: text", and only while the switch is on.
 */
#include "base/DebugLog.h"

#include "base/StdErr.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace DebugLog {

namespace {

bool fromEnvironment()
{
    const char *value = std::getenv("KESTRANE_DEBUG");
    // Any non-empty value but "0" turns logging on, so "1" or "no" enable it, while unset, "" or
    // "0" leave it off.
    return value && *value && std::strcmp(value, "0") != 0;
}

std::atomic<bool> &switchedOn()
{
    // The environment is read once, on first use; later enable() calls override it.
    static std::atomic<bool> on {fromEnvironment()};
    return on;
}

struct Name
{
    QMutex mutex;
    QString text = QStringLiteral("kestrane");
};

Name &name()
{
    static Name n;
    return n;
}

} // namespace

bool enabled()
{
    return switchedOn().load();
}

void enable(bool on)
{
    switchedOn().store(on);
}

QString program()
{
    QMutexLocker lock(&name().mutex);
    return name().text;
}

void setProgram(const QString &text)
{
    QMutexLocker lock(&name().mutex);
    name().text = text;
}

void line(const QString &text)
{
    if (enabled())
        StdErr::line(program() + QStringLiteral(": ") + text);
}

} // namespace DebugLog
