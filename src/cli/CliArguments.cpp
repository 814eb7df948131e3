/*
 * Parses the command line in one pass. The first word that is not an option picks the command from
 * the table, later words become its arguments, and options are read as they come. The four global
 * options are known even before the command; any other option needs the command first. Parsing
 * stops at the first usage error, which is returned in usageError. Argument counts are checked
 * only at the end, and not at all with --help, --version or no command.
 */
#include "cli/CliArguments.h"

namespace CliArguments {

namespace {

// The option `args[i]` ("--name" or "--name=value") into `parsed`, with the next argument as its value
// when it takes one and has none (`i` then moves past it); the usage error, empty when there is none.
QString readOption(const QStringList &args, int &i, Parsed &parsed)
{
    // The name runs from after "--" to the first '='. So "--label=a=b" gives the value "a=b", and
    // "--label=" gives an empty value that still counts as given.
    QString name = args.at(i).mid(2);
    QString value;
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    const bool hasValue = equals >= 0;
    if (hasValue) {
        value = name.mid(equals + 1);
        name.truncate(equals);
    }
    // These four are matched before the command's own options, so a row's quiet entry is never
    // reached here.
    if (name == QLatin1String("help") || name == QLatin1String("version") || name == QLatin1String("quiet") ||
        name == QLatin1String("verbose")) {
        if (hasValue)
            return QStringLiteral("--%1 takes no value").arg(name);
        parsed.help |= name == QLatin1String("help");
        parsed.version |= name == QLatin1String("version");
        parsed.quiet |= name == QLatin1String("quiet");
        parsed.verbose |= name == QLatin1String("verbose");
        return {};
    }
    if (!parsed.command)
        return QStringLiteral("unknown option --%1").arg(name);
    const Option *option = nullptr;
    for (const Option &o : parsed.command->options) {
        if (o.name == name)
            option = &o;
    }
    if (!option)
        return QStringLiteral("%1: unknown option --%2").arg(parsed.command->name, name);
    if (option->takesValue) {
        if (!hasValue) {
            if (i + 1 >= args.size())
                return QStringLiteral("%1: --%2 needs a value").arg(parsed.command->name, name);
            // The next argument is taken even when it starts with "--", so "--label --quiet" sets
            // the label to "--quiet".
            value = args.at(++i);
        }
        // A repeated option that takes a value is an error, while a repeated flag just lands in
        // the set again.
        if (parsed.values.contains(name))
            return QStringLiteral("%1: --%2 is given twice").arg(parsed.command->name, name);
        parsed.values.insert(name, value);
    } else {
        if (hasValue)
            return QStringLiteral("%1: --%2 takes no value").arg(parsed.command->name, name);
        parsed.flags.insert(name);
    }
    return {};
}

// Too few or too many arguments for the command, in words; empty when their number is right.
QString argumentCountError(const Parsed &parsed)
{
    const Command &c = *parsed.command;
    // The missing part is named from the synopsis word at the current count. For example,
    // copy-disc given one argument takes word 1 of "DRIVE OUT.iso" and reports "copy-disc: missing
    // OUT.iso".
    if (parsed.arguments.size() < c.minArguments)
        return QStringLiteral("%1: missing %2")
            .arg(c.name,
                 c.synopsis.section(QLatin1Char(' '), int(parsed.arguments.size()),
                                    int(parsed.arguments.size())));
    // The first extra argument is named: burn given "a.iso b" reports unexpected argument "b".
    if (c.maxArguments >= 0 && parsed.arguments.size() > c.maxArguments)
        return QStringLiteral("%1: unexpected argument \"%2\"")
            .arg(c.name, parsed.arguments.at(c.maxArguments));
    return {};
}

} // namespace

Parsed parse(const QStringList &args)
{
    Parsed parsed;
    bool optionsEnded = false;
    auto usage = [&parsed](const QString &text) {
        parsed.usageError = text;
        return parsed;
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // After "--", words that start with "--" become the command or its arguments.
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && arg.startsWith(QLatin1String("--"))) {
            if (const QString error = readOption(args, i, parsed); !error.isEmpty())
                return usage(error);
            continue;
        }
        if (!parsed.command) {
            parsed.command = findCommand(arg);
            if (!parsed.command)
                return usage(QStringLiteral("unknown command \"%1\"").arg(arg));
            continue;
        }
        parsed.arguments << arg;
    }
    if (parsed.help || parsed.version || !parsed.command)
        return parsed;
    if (const QString error = argumentCountError(parsed); !error.isEmpty())
        return usage(error);
    return parsed;
}

} // namespace CliArguments
