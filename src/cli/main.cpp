#include "cli/CliArguments.h"
#include "cli/CliHelp.h"
#include "cli/CliInterrupt.h"
#include "cli/Commands.h"

#include "base/DebugLog.h"
#include "base/ErrorText.h"
#include "engine/NativePath.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

// Qt's own warnings are for whoever tracks a fault down, like the disc libraries' messages: on the
// debug log only. A D-Bus answer that arrives while the program is ending, say, makes Qt complain
// after the command's last word, on a line of its own. Critical and fatal messages always show.
// Runs also while statics are destroyed: nothing here may need one.
void qtMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    const bool serious = type == QtCriticalMsg || type == QtFatalMsg;
    if (serious || DebugLog::enabled()) {
        const QByteArray bytes = text.toLocal8Bit();
        std::fprintf(stderr, "kestrane-cli: %s\n", bytes.constData());
        std::fflush(stderr);
    }
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

// kestrane-cli: the engine of the window, driven from a command line; no display needed.
int main(int argc, char *argv[])
{
    CliInterrupt::install();
    qInstallMessageHandler(qtMessage);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrane-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRANE_VERSION));
    DebugLog::setProgram(QStringLiteral("kestrane-cli"));

    // Paths on a command line are bytes and need not be UTF-8: each argument is carried as it was
    // given, where QCoreApplication::arguments() would put U+FFFD for such a byte.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << NativePath::decode(QByteArray(argv[i]));
    const CliArguments::Parsed parsed = CliArguments::parse(arguments);
    const QString commandName = parsed.command ? parsed.command->name : QString();
    if (!parsed.usageError.isEmpty())
        return Cli::usageError(commandName, parsed.usageError);
    if (parsed.verbose)
        DebugLog::enable();
    if (parsed.version) {
        std::fputs(qPrintable(CliHelp::versionText()), stdout);
        return Cli::Success;
    }
    if (parsed.help) {
        std::fputs(qPrintable(parsed.command ? CliHelp::commandHelp(*parsed.command) : CliHelp::toolHelp()),
                   stdout);
        return Cli::Success;
    }
    if (!parsed.command)
        return Cli::usageError(QString(), QStringLiteral("no command given"));

    const Cli::Invocation invocation {parsed};
    try {
        return parsed.command->run(invocation);
    } catch (const std::exception &error) {
        return Cli::fail(ErrorText(error));
    }
}
