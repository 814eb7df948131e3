/*
 * Builds the --help and --version texts. The command list and each command's options come from the
 * command table, so a new row appears in the help without changes here.
 */
#include "cli/CliHelp.h"

#include <QCoreApplication>

namespace CliHelp {

QString toolHelp()
{
    QString text =
        QStringLiteral("Usage: kestrane-cli COMMAND [ARGUMENTS] [OPTIONS]\n\n"
                       "Makes, burns, erases and checks optical-disc images with Kestrane's engine, "
                       "without a window.\n\nCommands:\n");
    // Names are padded to 11 columns. leftJustified does not cut, so a longer name would push its
    // summary to the right.
    for (const CliArguments::Command &command : CliArguments::commands())
        text += QStringLiteral("  %1%2\n").arg(command.name.leftJustified(11), command.summary);
    text += QStringLiteral("\nOptions of every command:\n"
                           "  --help     this text, or the command's with a command\n"
                           "  --version  the version\n"
                           "  --quiet    no progress on standard error\n"
                           "  --verbose  the disc libraries' own messages too, with their codes (as\n"
                           "             KESTRANE_DEBUG=1 does)\n\n"
                           "Exit status: 0 success, 1 failure, 2 bad usage, 3 verification found damage\n"
                           "(check: a checksum that does not match, a bad signature or a revoked key),\n"
                           "4 nothing to verify (no checksums recorded; check: nothing to check against),\n"
                           "130 cancelled by Ctrl+C (SIGINT), 143 cancelled by SIGTERM.\n"
                           "Virtual drives: KESTRANE_VIRTUAL_DRIVES=PATH[=SIZE]:... as for the window.\n");
    return text;
}

QString commandHelp(const CliArguments::Command &command)
{
    QString text = QStringLiteral("Usage: kestrane-cli %1").arg(command.name);
    // drives and erase have an empty synopsis and get no extra space before " [OPTIONS]".
    if (!command.synopsis.isEmpty())
        text += QLatin1Char(' ') + command.synopsis;
    text += QStringLiteral(" [OPTIONS]\n\n%1\n\n").arg(command.details);
    text += QStringLiteral("Options:\n");
    // Only the row's own options are listed, each padded to 20 columns with its value name after
    // it. --help is in no row, so it is appended last.
    for (const CliArguments::Option &option : command.options) {
        QString left = QStringLiteral("--") + option.name;
        if (option.takesValue)
            left += QLatin1Char(' ') + option.valueName;
        text += QStringLiteral("  %1%2\n").arg(left.leftJustified(20), option.help);
    }
    text += QStringLiteral("  %1%2\n")
                .arg(QStringLiteral("--help").leftJustified(20), QStringLiteral("this text"));
    return text;
}

QString versionText()
{
    // The version is whatever the application object holds.
    return QStringLiteral("kestrane-cli %1\n").arg(QCoreApplication::applicationVersion());
}

} // namespace CliHelp
