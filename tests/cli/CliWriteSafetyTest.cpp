// What make-iso and burn do with awkward input and where they write: FIFOs, labels, paths that are not
// UTF-8, folders that merge, and the data on the disk before success is said.
#include "CliRunner.h"
#include "ImageTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sys/stat.h>

using namespace ImageTest;

namespace {

// Passed to CliRunner::run as its time limit; a run cut off there comes back with exit code -1,
// which the test turns into a failure instead of a stuck suite.
constexpr int BoundMs = 20000; // a hang ends here, as a failure

// One awkward input for make-iso, built fresh in a temporary folder for each run.
struct AwkwardRow
{
    const char *name;
    // Builds the inputs in `work`; answers make-iso's arguments after the image's name.
    std::function<QStringList(const QString &work)> build;
    // 0 also means the image must exist afterwards; any other code means it must not.
    int exitCode;
    // Matched as a substring of the whole standard error, decoded as UTF-8.
    const char *errorPart; // a part of a line on standard error
};

// gtest shows this in failure messages. Without it, gtest would print the row's raw bytes, since
// the std::function member has no printer of its own.
void PrintTo(const AwkwardRow &row, std::ostream *os)
{
    *os << row.name;
}

class CliAwkwardSources : public ::testing::TestWithParam<AwkwardRow>
{
};

TEST_P(CliAwkwardSources, EndInTimeWithTheirMessage)
{
    const AwkwardRow &row = GetParam();
    QTemporaryDir work;
    const QStringList args = row.build(work.path());
    const QString out = work.filePath(QStringLiteral("out.iso"));
    // The arguments are make-iso, the image's path, then whatever the row's build answered.
    const CliRunner::Result result =
        CliRunner::run(QStringList {QStringLiteral("make-iso"), out} + args, {}, BoundMs);
    // ASSERT so that a hung run stops the row before its exit code is compared.
    ASSERT_NE(result.exitCode, -1) << "make-iso did not end within " << BoundMs << " ms";
    EXPECT_EQ(result.exitCode, row.exitCode) << result.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(result.err).contains(QString::fromUtf8(row.errorPart)))
        << result.err.toStdString();
    // A failed run must leave nothing at the output's name; a successful one must have made the
    // image there.
    EXPECT_EQ(QFileInfo::exists(out), row.exitCode == 0);
}

// The list file itself is a FIFO. The run must not block waiting for a writer; it fails with
// "Cannot open".
QStringList fifoAsList(const QString &work)
{
    makeFifo(work + QStringLiteral("/list.mst"));
    return {QStringLiteral("--list"), work + QStringLiteral("/list.mst")};
}

// A regular list whose one entry names a FIFO. Each entry is "source|destination" after the
// "filelist" header, here with destination "\", the image's root.
QStringList fifoInAList(const QString &work)
{
    makeFifo(work + QStringLiteral("/pipe"));
    writeFile(work + QStringLiteral("/list.mst"), "filelist\r\n" + QFile::encodeName(work) + "/pipe|\\\r\n");
    return {QStringLiteral("--list"), work + QStringLiteral("/list.mst")};
}

// The FIFO is given directly as a source argument, and this fails the run, as a FIFO named in a
// list does.
QStringList fifoAsSource(const QString &work)
{
    makeFifo(work + QStringLiteral("/pipe"));
    return {work + QStringLiteral("/pipe")};
}

// A FIFO met while walking a folder is left out with a warning, and the image is still made with
// exit code 0.
QStringList fifoInsideAFolder(const QString &work)
{
    writeFile(work + QStringLiteral("/src/a.txt"), "a");
    makeDirs(work + QStringLiteral("/src/sub"));
    makeFifo(work + QStringLiteral("/src/sub/pipe"));
    return {work + QStringLiteral("/src")};
}

// Both sources end in Docs, so both map to \Docs in the image; the tool merges them and says so.
QStringList twoFoldersOfOneName(const QString &work)
{
    writeFile(work + QStringLiteral("/one/Docs/a.txt"), "a");
    writeFile(work + QStringLiteral("/two/Docs/b.txt"), "b");
    return {work + QStringLiteral("/one/Docs"), work + QStringLiteral("/two/Docs")};
}

// One line of 100 KB that puts a file 50,000 folders deep.
QStringList aListLineFiftyThousandFoldersDeep(const QString &work)
{
    writeFile(work + QStringLiteral("/a.txt"), "a");
    writeFile(work + QStringLiteral("/list.mst"),
              "filelist\r\n" + QFile::encodeName(work) + "/a.txt|" + QByteArray("\\a").repeated(50000) +
                  "\\\r\n");
    return {QStringLiteral("--list"), work + QStringLiteral("/list.mst")};
}

// The deep row's errorPart holds U+2026, which is why standard error is decoded as UTF-8 before
// the match.
INSTANTIATE_TEST_SUITE_P(
    Rows, CliAwkwardSources,
    ::testing::Values(
        AwkwardRow {"fifo_as_the_list", fifoAsList, 1, "File load error, please redo it. Cannot open"},
        AwkwardRow {"fifo_named_in_a_list", fifoInAList, 1, "it is not a file or a folder"},
        AwkwardRow {"fifo_as_a_source", fifoAsSource, 1, "it is not a file or a folder"},
        AwkwardRow {"fifo_inside_a_folder_is_named", fifoInsideAFolder, 0,
                    "src/sub/pipe is a FIFO, a socket or a device; it was left out."},
        AwkwardRow {"two_folders_of_one_name_merge_and_say_so", twoFoldersOfOneName, 0,
                    "have the same name; their contents were merged into \\Docs"},
        AwkwardRow {"a_list_line_fifty_thousand_folders_deep", aListLineFiftyThousandFoldersDeep, 1,
                    "Line 2: The folder \\a\\a\\a\\a\u2026 is nested deeper than a path "
                    "of 4096 bytes can name."}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

// The label "Back\nup\t2026\x1b" loses its newline, tab and escape and becomes "Backup2026". The
// warning shows the label as given, with C-style escapes, and the run still exits 0. Both the
// primary and the Joliet volume IDs carry the shortened label.
TEST(CliLabel, ControlCharactersAreLeftOutAndSaid)
{
    QTemporaryDir work;
    writeFile(work.filePath(QStringLiteral("src/a.txt")), "a");
    const QString out = work.filePath(QStringLiteral("out.iso"));
    const CliRunner::Result result =
        CliRunner::run({QStringLiteral("make-iso"), out, work.filePath(QStringLiteral("src")),
                        QStringLiteral("--label"), QStringLiteral("Back\nup\t2026\x1b")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.errLines().contains(QStringLiteral(
        "kestrane-cli: the label \"Back\\nup\\t2026\\x1b\" holds control characters; they were "
        "left out: \"Backup2026\"")))
        << result.err.toStdString();
    EXPECT_EQ(primaryVolumeId(out), QStringLiteral("Backup2026"));
    EXPECT_EQ(jolietVolumeId(out), QStringLiteral("Backup2026"));
}

// Arguments that are not UTF-8 cannot pass through QProcess: a shell makes them from octal escapes.
TEST(CliBytes, SourceAndOutputThatAreNotUtf8KeepTheirBytes)
{
    QTemporaryDir work;
    const QByteArray folder = QFile::encodeName(work.path());
    const QByteArray source = folder + "/bad\xff.txt";
    const QByteArray out = folder + "/out\xff.iso";
    writeFile(QFile::decodeName(folder + "/plain.txt"), "bytes");
    // The file is written under a plain name and then renamed with ::rename to bytes holding 0xFF,
    // because writeFile takes a QString path.
    ASSERT_EQ(::rename((folder + "/plain.txt").constData(), source.constData()), 0);

    // The shell gets the program as "$0" and the work folder as "$1". printf turns \377 into the
    // byte 0xFF, so the tool receives the raw bytes of both paths. exec makes the exit code the
    // tool's own.
    const ProcessResult result =
        run(QStringLiteral("sh"),
            {QStringLiteral("-c"),
             QStringLiteral("exec \"$0\" make-iso \"$(printf '%s/out\\377.iso' \"$1\")\" "
                            "\"$(printf '%s/bad\\377.txt' \"$1\")\""),
             CliRunner::program(), work.path()},
            BoundMs);
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.contains("ISO File Created successfully!"));
    struct stat st
    {
    };
    // A stat on the raw bytes shows the image was written under exactly those bytes, not under a
    // re-encoded name.
    ASSERT_EQ(::stat(out.constData(), &st), 0) << "no file under the output's own bytes";
    // Nothing else appeared beside them (QDir leaves out names that are not UTF-8).
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());

    const QString readable = work.filePath(QStringLiteral("readable.iso"));
    // Renamed to a UTF-8 name so that Qt and xorriso can open it by a QString path.
    ASSERT_EQ(::rename(out.constData(), QFile::encodeName(readable).constData()), 0);
    const QString extracted = work.filePath(QStringLiteral("x"));
    ASSERT_TRUE(extractWithXorriso(readable, extracted));
    // The extracted file's name shows U+FFFD where the source's name held the byte 0xFF, and its
    // content bytes are kept.
    EXPECT_EQ(QDir(extracted).entryList(QDir::Files), QStringList {QStringLiteral("bad\uFFFD.txt")});
    EXPECT_EQ(TestSupport::readAll(extracted + QStringLiteral("/bad\uFFFD.txt")), QByteArray("bytes"));
}

// The system calls of a run, in order, as strace saw them.
QStringList tracedCalls(const QStringList &args, const QString &virtualDrives, const QString &log)
{
    // The tool runs under strace. -f follows child processes, -qq drops strace's attach messages,
    // and -o writes the trace to `log`. Only the listed calls are traced. Among them, write also
    // catches the tool's own messages, which is how the success text is found in the same ordered
    // trace.
    QProcess process;
    process.setProcessEnvironment(CliRunner::environment(virtualDrives));
    process.start(QStringLiteral("strace"),
                  QStringList {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), log,
                               QStringLiteral("-e"),
                               QStringLiteral("trace=fsync,fdatasync,linkat,rename,renameat,renameat2,write,"
                                              "truncate,ftruncate"),
                               CliRunner::program()} +
                      args);
    // After 120 seconds the run is killed and an empty list is returned, so the callers' ASSERT_GE
    // on the index they search for fails.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        return {};
    }
    // EXPECT rather than ASSERT: gtest's ASSERT macros can only be used in functions that return
    // void.
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(TestSupport::readAll(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Returns the index of the first line at or after `from` that matches, or -1 when none does; the
// callers order events by comparing these indices.
qsizetype firstIndex(const QStringList &lines, const std::function<bool(const QString &)> &matches,
                     qsizetype from = 0)
{
    for (qsizetype i = from; i < lines.size(); ++i) {
        if (matches(lines.at(i)))
            return i;
    }
    return -1;
}

bool isSync(const QString &line)
{
    // With -f, strace puts the process ID before each call, so the call's name follows a space.
    return line.contains(QLatin1String(" fsync(")) || line.contains(QLatin1String(" fdatasync("));
}

class CliFlush : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test of this fixture is skipped when strace is not on the PATH.
        if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
            GTEST_SKIP() << "strace is not installed";
        // 3 << 20 is 3 MiB of source data for the image.
        writeFile(m_work.filePath(QStringLiteral("src/a.bin")), patterned(3 << 20, 2));
    }
    QTemporaryDir m_work;
};

// The image's data is synced before it gets its name, the folder after, and only then is success said.
TEST_F(CliFlush, MakeIsoSyncsDataAndFolderBeforeItSaysSuccess)
{
    const QString out = m_work.filePath(QStringLiteral("out.iso"));
    // Two runs to the same path: the second finds the first run's image at `out`, so its rename
    // replaces an existing file.
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "over an older image" : "a new name");
        const QStringList calls =
            tracedCalls({QStringLiteral("make-iso"), out, m_work.filePath(QStringLiteral("src"))}, {},
                        m_work.filePath(QStringLiteral("trace.log")));
        // The naming is the first linkat or rename-family call that returned 0 and names the
        // output path in quotes.
        const qsizetype named = firstIndex(calls, [&](const QString &line) {
            return (line.contains(QLatin1String(" linkat(")) || line.contains(QLatin1String(" rename"))) &&
                line.contains(QLatin1String("\"") + out + QLatin1String("\"")) &&
                line.endsWith(QLatin1String(" = 0"));
        });
        const qsizetype success = firstIndex(calls, [](const QString &line) {
            return line.contains(QLatin1String("ISO File Created successfully!"));
        });
        ASSERT_GE(named, 0) << calls.join(QLatin1Char('\n')).toStdString();
        ASSERT_GT(success, named);
        // The first sync anywhere in the trace must come before the naming, so that the data is on
        // disk before the name points to it.
        const qsizetype dataSync = firstIndex(calls, isSync);
        ASSERT_GE(dataSync, 0) << "no fsync at all";
        EXPECT_LT(dataSync, named) << "the name appeared before the data was synced";
        // A sync after the naming is taken as the folder's; it must come before the success text
        // is written.
        const qsizetype folderSync = firstIndex(calls, isSync, named + 1);
        EXPECT_GT(folderSync, named);
        EXPECT_LT(folderSync, success) << "success was said before the folder was synced";
    }
}

// A burn to a virtual drive: libburn syncs the track, the engine the cut to the image's length, both
// before "Writing is complete!".
TEST_F(CliFlush, BurnToAVirtualDriveSyncsBeforeItIsComplete)
{
    const QString image = m_work.filePath(QStringLiteral("image.iso"));
    ASSERT_EQ(
        CliRunner::run({QStringLiteral("make-iso"), image, m_work.filePath(QStringLiteral("src"))}).exitCode,
        0);
    // The virtual drive is this file, passed to the tool through CliRunner::environment.
    const QString disc = m_work.filePath(QStringLiteral("disc.img"));
    // An older, longer image on the drive: the burn cuts the file to the new one's length.
    writeFile(disc, patterned(8 << 20, 3));
    const QStringList calls = tracedCalls({QStringLiteral("burn"), image, QStringLiteral("--yes")}, disc,
                                          m_work.filePath(QStringLiteral("trace.log")));
    const qsizetype complete = firstIndex(
        calls, [](const QString &line) { return line.contains(QLatin1String("Writing is complete!")); });
    ASSERT_GE(complete, 0) << calls.join(QLatin1Char('\n')).toStdString();
    // The cut is a truncate call on the drive's file, found by its quoted path.
    const qsizetype cut = firstIndex(calls, [&](const QString &line) {
        return line.contains(QLatin1String(" truncate(\"") + disc + QLatin1Char('"'));
    });
    ASSERT_GE(cut, 0) << "the file was not cut to the image's length";
    // The first sync in the trace must come before the cut.
    const qsizetype trackSync = firstIndex(calls, isSync);
    EXPECT_GE(trackSync, 0);
    EXPECT_LT(trackSync, cut) << "libburn did not sync the track it wrote";
    // Another sync must follow the cut and come before "Writing is complete!".
    const qsizetype cutSync = firstIndex(calls, isSync, cut + 1);
    EXPECT_GT(cutSync, cut);
    EXPECT_LT(cutSync, complete) << "the burn was complete before its file was synced";
    // The 8 MiB older image is cut to the new image's size, so nothing of it remains beyond the
    // new image's end.
    EXPECT_EQ(QFileInfo(disc).size(), QFileInfo(image).size());
}

} // namespace
