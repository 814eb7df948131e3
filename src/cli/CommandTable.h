#pragma once

#include <QString>

#include <vector>

namespace Cli {
struct Invocation;
} // namespace Cli

// The commands of kestrane-cli, one row each: what the command line takes, what --help says, and the
// function that runs it. Adding a command is adding a row.
namespace CliArguments {

struct Option
{
    QString name; // without the leading "--"
    bool takesValue = false;
    QString help; // one line for --help
    QString valueName; // "L", "FILE.mst"
};

struct Command
{
    QString name;
    QString synopsis; // the arguments after the command's name
    QString summary; // one line for the tool's --help
    QString details; // the command's --help, after its synopsis
    int minArguments = 0;
    int maxArguments = 0; // -1: no limit
    std::vector<Option> options;
    // Answers the status to exit with. No default: a row without its function draws a warning
    // (-Wmissing-field-initializers), an error where warnings are.
    int (*run)(const Cli::Invocation &);
};

// Every command, in the order --help lists them.
const std::vector<Command> &commands();
const Command *findCommand(const QString &name);

} // namespace CliArguments
