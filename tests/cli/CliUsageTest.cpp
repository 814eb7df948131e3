/*
 * Runs the built command-line tool as a child process through CliRunner and checks its exit code
 * and what it prints on each stream. A table of usage mistakes feeds one parameterised test: each
 * row gives the arguments and the single line expected on standard error, and every row must end
 * with exit code 2 and print nothing on standard output. The other tests check several things. The
 * tool and each listed command must answer --help and --version with exit code 0. The binary must
 * link Qt Core but neither Qt's GUI nor its Widgets library. Failures during real work must end
 * with exit code 1 and one line.
 */
#include "CliRunner.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

// One row of the usage table; `name` becomes the instance's test name, so it may hold only
// letters, digits and underscores.
struct UsageRow
{
    const char *name;
    // The arguments after the program's name; an empty list runs the tool with no command at all.
    QStringList args;
    QString line; // the one line on standard error
};

class CliUsage : public ::testing::TestWithParam<UsageRow>
{
};

TEST_P(CliUsage, ExitsTwoWithOneLine)
{
    // Exit code 2 keeps usage mistakes apart from failures during work, which CliErrors expects as
    // 1.
    const CliRunner::Result result = CliRunner::run(GetParam().args);
    EXPECT_EQ(result.exitCode, 2);
    // Compared with a list holding only the row's line, so a second line, such as help text after
    // the message, fails the row as surely as a wrong wording does.
    EXPECT_EQ(result.errLines(), QStringList {GetParam().line});
    // A usage mistake is told on standard error only.
    EXPECT_TRUE(result.out.isEmpty());
}

// Where a command was given, each message names it and points to that command's own --help. The
// rows cover an unknown command, an option that belongs to another command (--checksums given to
// erase), a missing or doubled value, a flag given a value, a speed that is not a number, a bad
// drive letter, an extra argument, and options that exclude or need each other.
const UsageRow UsageRows[] = {
    {"no_command", {}, QStringLiteral("kestrane-cli: no command given (see kestrane-cli --help)")},
    {"unknown_command",
     {QStringLiteral("mkiso")},
     QStringLiteral("kestrane-cli: unknown command \"mkiso\" (see kestrane-cli --help)")},
    {"unknown_option",
     {QStringLiteral("burn"), QStringLiteral("a.iso"), QStringLiteral("--fast")},
     QStringLiteral("kestrane-cli: burn: unknown option --fast (see kestrane-cli burn --help)")},
    {"option_of_another_command",
     {QStringLiteral("erase"), QStringLiteral("--checksums")},
     QStringLiteral("kestrane-cli: erase: unknown option --checksums (see kestrane-cli erase --help)")},
    {"make_iso_without_sources",
     {QStringLiteral("make-iso"), QStringLiteral("out.iso")},
     QStringLiteral("kestrane-cli: make-iso: no SOURCE and no --list (see kestrane-cli make-iso --help)")},
    {"make_iso_without_output",
     {QStringLiteral("make-iso")},
     QStringLiteral("kestrane-cli: make-iso: missing OUT.iso (see kestrane-cli make-iso --help)")},
    {"label_without_value",
     {QStringLiteral("make-iso"), QStringLiteral("o.iso"), QStringLiteral("d"), QStringLiteral("--label")},
     QStringLiteral("kestrane-cli: make-iso: --label needs a value (see kestrane-cli make-iso --help)")},
    {"label_twice",
     {QStringLiteral("size"), QStringLiteral("d"), QStringLiteral("--label=A"), QStringLiteral("--label=B")},
     QStringLiteral("kestrane-cli: size: --label is given twice (see kestrane-cli size --help)")},
    {"flag_with_value",
     {QStringLiteral("erase"), QStringLiteral("--full=yes")},
     QStringLiteral("kestrane-cli: erase: --full takes no value (see kestrane-cli erase --help)")},
    {"speed_not_a_number",
     {QStringLiteral("burn"), QStringLiteral("a.iso"), QStringLiteral("--speed"), QStringLiteral("max")},
     QStringLiteral("kestrane-cli: burn: --speed takes a whole number above 0, not \"max\" (see kestrane-cli "
                    "burn --help)")},
    {"copy_disc_two_letters",
     {QStringLiteral("copy-disc"), QStringLiteral("DE"), QStringLiteral("o.iso")},
     QStringLiteral(
         "kestrane-cli: copy-disc: \"DE\" is not a drive letter (see kestrane-cli copy-disc --help)")},
    {"copy_disc_extra_argument",
     {QStringLiteral("copy-disc"), QStringLiteral("D"), QStringLiteral("o.iso"), QStringLiteral("p.iso")},
     QStringLiteral(
         "kestrane-cli: copy-disc: unexpected argument \"p.iso\" (see kestrane-cli copy-disc --help)")},
    {"raw_copy_with_checksums",
     {QStringLiteral("copy-disc"), QStringLiteral("D"), QStringLiteral("o.iso"), QStringLiteral("--raw"),
      QStringLiteral("--checksums")},
     QStringLiteral("kestrane-cli: copy-disc: --raw copies the disc as it is and records no checksums (see "
                    "kestrane-cli copy-disc --help)")},
    {"against_an_image_file",
     {QStringLiteral("verify"), QStringLiteral("/no/such.iso"), QStringLiteral("--against"),
      QStringLiteral("b.iso")},
     QStringLiteral(
         "kestrane-cli: verify: --against compares a drive with an image; \"/no/such.iso\" is not a drive "
         "letter (see kestrane-cli verify --help)")},
    {"sums_without_check",
     {QStringLiteral("burn"), QStringLiteral("a.iso"), QStringLiteral("--sums"),
      QStringLiteral("SHA256SUMS")},
     QStringLiteral("kestrane-cli: burn: --sums goes with --check (see kestrane-cli burn --help)")},
};

// The lambda names each instance after its row, so a failure reads as
// Mistakes/CliUsage.ExitsTwoWithOneLine/label_twice rather than as a bare index.
INSTANTIATE_TEST_SUITE_P(Mistakes, CliUsage, ::testing::ValuesIn(UsageRows),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST(CliHelp, EveryCommandHasHelpAndTheToolAVersion)
{
    const CliRunner::Result tool = CliRunner::run({QStringLiteral("--help")});
    ASSERT_EQ(tool.exitCode, 0);
    // Each of these eight commands must appear in the tool's help and must answer its own --help.
    for (const char *command :
         {"drives", "make-iso", "copy-disc", "burn", "erase", "verify", "check", "size"}) {
        // The name must follow two spaces, as in an indented list of commands.
        EXPECT_TRUE(tool.out.contains(QByteArray("  ") + command)) << command;
        const CliRunner::Result own =
            CliRunner::run({QString::fromLatin1(command), QStringLiteral("--help")});
        EXPECT_EQ(own.exitCode, 0) << command;
        // For example, "burn --help" must start with "Usage: kestrane-cli burn".
        EXPECT_TRUE(own.out.startsWith(QByteArray("Usage: kestrane-cli ") + command))
            << own.out.toStdString();
    }
    const CliRunner::Result version = CliRunner::run({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    // Only the major version is fixed: any text starting "kestrane-cli 1." passes.
    EXPECT_TRUE(version.out.startsWith("kestrane-cli 1.")) << version.out.toStdString();
}

// It runs without a display because nothing of Qt's GUI is linked at all.
TEST(CliHelp, LinksNoQtGuiOrWidgets)
{
    QProcess ldd;
    // ldd prints the shared libraries the program resolves. If ldd cannot start, waitForFinished
    // returns false and the ASSERT fails the test rather than skipping it.
    ldd.start(QStringLiteral("ldd"), {CliRunner::program()});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QByteArray libraries = ldd.readAllStandardOutput();
    // Requiring Core keeps an empty or failed ldd output from passing the two checks that follow
    // on its own.
    EXPECT_TRUE(libraries.contains("libQt6Core")) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains("libQt6Gui")) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains("libQt6Widgets")) << libraries.toStdString();
}

// Failures while working end with 1, against 2 for usage mistakes, and each is told in one line.
TEST(CliErrors, FailuresAreOneLineInTheWindowsWords)
{
    // The source folder does not exist, so the output under /tmp is never made.
    const CliRunner::Result missing =
        CliRunner::run({QStringLiteral("make-iso"), QStringLiteral("/tmp/kestrane-cli-never.iso"),
                        QStringLiteral("/no/such/folder")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.errLines(),
              QStringList {QStringLiteral("kestrane-cli: /no/such/folder: no such file or folder")});
    const CliRunner::Result noWriter =
        CliRunner::run({QStringLiteral("burn"), QStringLiteral("/no/such.iso")});
    EXPECT_EQ(noWriter.exitCode, 1);
    // The burn fails on the missing writer before anything is said about the missing image file.
    EXPECT_EQ(noWriter.errLines(),
              QStringList {QStringLiteral("kestrane-cli: Please choose the CD/DVD-R driver.")});
}

} // namespace
