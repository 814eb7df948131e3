#pragma once

#include "cli/CommandTable.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// The command line of kestrane-cli: a command, its arguments and options, read against the table of
// what each command takes (cli/CommandTable). Nothing here runs a command.
namespace CliArguments {

struct Parsed
{
    const Command *command = nullptr; // null with toolHelp, version or a usage error before a command
    QStringList arguments;
    QHash<QString, QString> values; // options with a value
    QSet<QString> flags; // options without one
    bool help = false; // --help: of the command, or of the tool when there is none
    bool version = false;
    bool quiet = false;
    bool verbose = false; // --verbose: the disc libraries' own messages on stderr
    QString usageError; // not empty: the line to print, and exit status 2
};

// `args` without the program's name. "--" ends the options; "--name=value" and "--name value" mean
// the same; --help, --version, --quiet and --verbose are known to every command.
Parsed parse(const QStringList &args);

} // namespace CliArguments
