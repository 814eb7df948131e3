/*
 * Implements the make-iso, size and copy-disc commands on top of the image engine. make-iso and
 * size first build a compilation in a fresh engine through buildCompilation: they set the label,
 * feed in an optional list file through EngineListSink, then add each source path. size then
 * prints the result, and make-iso writes it. copy-disc finds the drive and checks it. With --raw
 * it copies the disc's blocks; otherwise it runs the same image job as the window. Both write
 * paths set a Ctrl+C handler that cancels, bind progress to the engine's write-progress signal,
 * and hold a sleep lock only while writing. Each command returns the process exit status.
 */
#include "cli/CliInterrupt.h"
#include "cli/CliProgress.h"
#include "cli/CliSleepLock.h"
#include "cli/Commands.h"

#include "base/KestraneError.h"
#include "base/VisibleText.h"
#include "core/CompilationModel.h"
#include "core/ImageJob.h"
#include "core/ListFile.h"
#include "core/PickedItem.h"
#include "engine/NativePath.h"
#include "engine/TDVDWriterPro2.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStorageInfo>

#include <functional>
#include <optional>
#include <sys/stat.h>

namespace Cli {

namespace {

const QString DefaultLabel = QStringLiteral("New Disc"); // the label a new compilation of the window has

// What a command-line path names, asked with the path's own bytes; none when nothing is there.
std::optional<mode_t> modeOf(const QString &path, bool follow)
{
    struct stat st
    {
    };
    // stat and lstat take bytes, so the path goes through NativePath::encode before the call.
    const QByteArray native = NativePath::encode(path);
    // With follow false, lstat reports a symbolic link itself, so a dangling link still counts as
    // present. Any failing call, whatever errno says, reads as nothing there.
    if ((follow ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st)) != 0)
        return std::nullopt;
    return st.st_mode;
}

// Follows links, so a link to a folder counts as a folder. A missing path is not a folder.
bool isFolder(const QString &path)
{
    const std::optional<mode_t> mode = modeOf(path, true);
    return mode && S_ISDIR(*mode);
}

// Runs one add; what it did beside adding (folders merged, entries left out) goes to standard error,
// also when the add fails.
void addTelling(TDVDWriterPro2 &engine, const std::function<void()> &add)
{
    // The guard prints the engine's add notices when the scope ends, so they are shown even when
    // add throws and the exception leaves this function.
    const auto tell = qScopeGuard([&engine] {
        for (const QString &notice : engine.LastAddNotices())
            warn(notice);
    });
    add();
}

// Load List's way into the engine: the image is emptied, then every line is added.
class EngineListSink final : public ListFile::Sink
{
public:
    explicit EngineListSink(TDVDWriterPro2 &engine)
        : m_engine(engine)
    { }
    void reset() override { m_engine.ResetImage(); }
    void addFolder(const QString &destFolder, const QString &source) override
    {
        addTelling(m_engine, [&] { m_engine.AddFolder(destFolder, source); });
    }

private:
    TDVDWriterPro2 &m_engine;
};

// A label as an image can hold it, said when that is not the label as given.
QString cleanLabel(const QString &label)
{
    // IdentifierText gives the label in the form the image stores. If that differs from the input,
    // a warning shows both, with the control characters made visible, and the stored form is used.
    const QString kept = TDVDWriterPro2::IdentifierText(label);
    if (kept != label)
        warn(QStringLiteral("the label \"%1\" holds control characters; they were left out: \"%2\"")
                 .arg(VisibleText::controlsShown(label), kept));
    return kept;
}

// The compilation of make-iso and size, as the window would hold it: the list file's content, then
// each source as the picker adds it to the root. A status to exit with when it cannot be made.
std::optional<int> buildCompilation(const Invocation &invocation, TDVDWriterPro2 &engine,
                                    const QStringList &sources)
{
    CompilationModel model(engine);
    model.setLabel(cleanLabel(invocation.has("label") ? invocation.value("label") : DefaultLabel));
    // The label read back from the model is set again, so the model keeps the form imageLabel()
    // gives rather than the one passed in.
    model.setLabel(model.imageLabel());
    // Checksum recording is switched on or off before any list line or source is added.
    engine.setRecordChecksums(invocation.flag("checksums"));
    // Engine errors while loading or adding arrive as KestraneError and become a failure status,
    // so no exception leaves the command.
    try {
        if (invocation.has("list")) {
            const QString path = invocation.value("list");
            QFile file(path);
            QString problem;
            if (!ListFile::open(file, &problem))
                return fail(QStringLiteral("File load error, please redo it. %1").arg(problem));
            EngineListSink sink(engine);
            // Open and load failures share one message with the loader's problem appended. A file
            // that is not a list file gets a message of its own.
            switch (ListFile::load(file, sink, &problem, path)) {
            case ListFile::LoadResult::Loaded:
                break;
            case ListFile::LoadResult::NotAListFile:
                return fail(QStringLiteral("The list file is not accord with the standard fomrat. Please "
                                           "select another one again."));
            case ListFile::LoadResult::LoadError:
                return fail(QStringLiteral("File load error, please redo it. %1").arg(problem));
            }
        }
        for (const QString &source : sources) {
            const QFileInfo info(source);
            // Presence is checked without following links, while isFolder below follows them, so a
            // link to a folder is added as a folder.
            const std::optional<mode_t> mode = modeOf(source, false);
            if (!mode)
                return fail(QStringLiteral("%1: no such file or folder").arg(source));
            // cleanPath drops trailing slashes and dot segments, so "photos/" and "photos/." both
            // name the entry "photos". A path of "/" leaves an empty name and is refused below.
            const QString absolute = QDir::cleanPath(info.absoluteFilePath());
            const QString name = QFileInfo(absolute).fileName();
            if (name.isEmpty())
                return fail(QStringLiteral(
                                "%1: the root folder has no name to give its entry; name its folders instead")
                                .arg(source));
            // Each source becomes one picked item, which AdditionsOf expands into the additions
            // the picker makes for the root. Each addition is added with its notices shown.
            for (const ImageAddition &addition : AdditionsOf({{absolute, name, isFolder(source)}}, QString()))
                addTelling(engine, [&] { AddToImage(engine, addition); });
        }
    } catch (const KestraneError &error) {
        return fail(error.message());
    }
    // No value means the compilation is ready; a value is the status fail() returned.
    return std::nullopt;
}

// The image job the window runs too, here with progress, Ctrl+C and the window's words on failure.
int writeImage(const Invocation &invocation, const ImageJobParams &params, const QString &what)
{
    ImageJob job(params);
    std::optional<CliSleepLock> awake(std::in_place, SleepInhibitor::Job::ImageWrite);
    // Ctrl+C cancels the job instead of ending the process, so run() returns with a Cancelled
    // outcome.
    CliInterrupt::setHandler([&job] { job.cancel(); });
    CliProgress progress(what, invocation.quiet());
    QObject::connect(
        params.engine, &TDVDWriterPro2::OnImageWriteProgress, params.engine,
        [&progress](qint64 written, qint64 total) { progress.update(written, total); }, Qt::DirectConnection);
    const ImageJob::Outcome outcome = job.run();
    // The system may sleep again as soon as writing ends, and the progress line is closed before
    // any message is printed.
    awake.reset();
    progress.finish();
    CliInterrupt::clearHandler();
    switch (outcome.status) {
    case ImageJob::Status::Cancelled:
        // A cancel exits with the interrupt status rather than the plain failure status.
        return fail(QStringLiteral("%1 was cancelled; %2 was not written.").arg(what, params.isoPath),
                    CliInterrupt::cancelledStatus());
    case ImageJob::Status::Failed:
        return fail(QStringLiteral("Error creating ISO File. %1").arg(outcome.error));
    case ImageJob::Status::Written:
        break;
    }
    // What a copy could not keep (part of a disc's boot set-up) is said, without failing the copy.
    for (const QString &note : outcome.notes)
        fail(QStringLiteral("note: %1").arg(note), Success);
    say(QStringLiteral("ISO File Created successfully!"));
    return Success;
}

// The disc's blocks into the file, with progress and Ctrl+C like every write.
int runRawCopy(const Invocation &invocation, TDVDWriterPro2 &engine, int index, const QString &isoPath)
{
    // A folder as the target is refused before the drive is touched.
    if (QFileInfo(isoPath).isDir())
        return fail(QStringLiteral("%1 is a folder.").arg(isoPath));
    CliInterrupt::setHandler([&engine] { engine.CancelImageWrite(); });
    CliProgress progress(QStringLiteral("copy-disc"), invocation.quiet());
    QObject::connect(
        &engine, &TDVDWriterPro2::OnImageWriteProgress, &engine,
        [&progress](qint64 written, qint64 total) { progress.update(written, total); }, Qt::DirectConnection);
    std::optional<CliSleepLock> awake(std::in_place, SleepInhibitor::Job::ImageWrite);
    // If Ctrl+C was pressed before this point, the copy is never started and written stays false.
    const bool written = !CliInterrupt::interrupted() && engine.CopyDiscRaw(index, isoPath);
    awake.reset();
    progress.finish();
    CliInterrupt::clearHandler();
    // The copy counts as cancelled only when nothing was written. An interrupt that came too late
    // to stop a finished copy still reports success.
    if (CliInterrupt::interrupted() && !written)
        return fail(QStringLiteral("copy-disc was cancelled; %1 was not written.").arg(isoPath),
                    CliInterrupt::cancelledStatus());
    if (!written)
        return fail(QStringLiteral("Error creating ISO File. %1").arg(engine.LastImageError()));
    say(QStringLiteral("ISO File Created successfully!"));
    return Success;
}

} // namespace

int runMakeIso(const Invocation &invocation)
{
    // The first argument is the image path and the rest are sources. With neither sources nor
    // --list there is nothing to put in, which is a usage error.
    const QString isoPath = invocation.args.arguments.first();
    const QStringList sources = invocation.args.arguments.mid(1);
    if (sources.isEmpty() && !invocation.has("list"))
        return usageError(QStringLiteral("make-iso"), QStringLiteral("make-iso: no SOURCE and no --list"));
    if (isFolder(isoPath))
        return fail(QStringLiteral("%1 is a folder.").arg(isoPath));
    TDVDWriterPro2 engine(TDVDWriterPro2::Instance::DVDWriterPro21);
    if (const std::optional<int> failed = buildCompilation(invocation, engine, sources))
        return *failed;
    try {
        // The size first: an image libisofs cannot lay out, or one the disk cannot hold, is refused
        // before anything is written.
        const qint64 bytes = qint64(TDVDWriterPro2::BlocksToBytes(engine.ImageSizeBlocks(), 1));
        // Free space is asked of the image's folder made absolute, so a relative path such as
        // "out.iso" is measured on the current folder's file system.
        const QStorageInfo storage(QFileInfo(QFileInfo(isoPath).absolutePath()).absoluteFilePath());
        // An invalid storage or a negative free count skips this check entirely.
        if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < bytes)
            return fail(
                QStringLiteral("Error creating ISO File. The image needs %1 bytes, %2 has %3 bytes free.")
                    .arg(bytes)
                    .arg(storage.rootPath())
                    .arg(storage.bytesAvailable()));
    } catch (const KestraneError &error) {
        return fail(QStringLiteral("Error creating ISO File. %1").arg(error.message()));
    }
    ImageJobParams params;
    params.kind = ImageJobParams::Kind::FilesToImage;
    params.engine = &engine;
    params.isoPath = isoPath;
    // The label is read back through a new model on the same engine, the one buildCompilation set
    // up.
    params.label = CompilationModel(engine).imageLabel();
    return writeImage(invocation, params, QStringLiteral("make-iso"));
}

// Builds the same compilation as make-iso but only prints its size in bytes and blocks; nothing is
// written.
int runSize(const Invocation &invocation)
{
    const QStringList sources = invocation.args.arguments;
    if (sources.isEmpty() && !invocation.has("list"))
        return usageError(QStringLiteral("size"), QStringLiteral("size: no SOURCE and no --list"));
    TDVDWriterPro2 engine(TDVDWriterPro2::Instance::DVDWriterPro21);
    if (const std::optional<int> failed = buildCompilation(invocation, engine, sources))
        return *failed;
    try {
        const int64_t blocks = engine.ImageSizeBlocks();
        say(QStringLiteral("%1 bytes, %2 blocks")
                .arg(qint64(TDVDWriterPro2::BlocksToBytes(blocks, 1)))
                .arg(blocks));
    } catch (const KestraneError &error) {
        return fail(error.message());
    }
    return Success;
}

int runCopyDisc(const Invocation &invocation)
{
    // An empty letter means the first argument was not a drive letter. Both arguments are read
    // before that check.
    const QString letter = driveLetterOf(invocation.args.arguments.at(0));
    const QString isoPath = invocation.args.arguments.at(1);
    if (letter.isEmpty())
        return usageError(
            QStringLiteral("copy-disc"),
            QStringLiteral("copy-disc: \"%1\" is not a drive letter").arg(invocation.args.arguments.at(0)));
    // --raw takes the disc as it is, so options that would change the content, checksums or a
    // label, are usage errors.
    if (invocation.flag("raw") && invocation.flag("checksums"))
        return usageError(
            QStringLiteral("copy-disc"),
            QStringLiteral("copy-disc: --raw copies the disc as it is and records no checksums"));
    if (invocation.flag("raw") && invocation.has("label"))
        return usageError(QStringLiteral("copy-disc"),
                          QStringLiteral("copy-disc: --raw copies the disc as it is, its label too"));
    TDVDWriterPro2 engine(TDVDWriterPro2::Instance::DVDWriterPro);
    if (!initializeDrives(engine))
        return fail(QStringLiteral("Drives Cannot be initialized...Contact support!"));
    const int index = driveIndex(engine, letter);
    if (index < 0)
        return fail(QStringLiteral("There is no drive %1:").arg(letter));
    if (const std::optional<int> refused = refuseLeftOut(engine, index))
        return *refused;
    if (invocation.flag("raw"))
        return runRawCopy(invocation, engine, index, isoPath);
    // Checksums are set only on this path; the raw copy above has already returned.
    engine.setRecordChecksums(invocation.flag("checksums"));
    ImageJobParams params;
    params.kind = ImageJobParams::Kind::DiscToImage;
    params.engine = &engine;
    params.isoPath = isoPath;
    // The image job takes the drive as its letter plus a colon, for example "D:".
    params.sourceDrive = letter + QLatin1Char(':');
    // A copy is the disc again, under its own label unless another is asked for: installers find
    // their files by it.
    if (invocation.has("label")) {
        params.label = cleanLabel(invocation.value("label"));
        params.copyLabel = CopyLabel::Given;
    } else {
        params.copyLabel = CopyLabel::Discs;
    }
    return writeImage(invocation, params, QStringLiteral("copy-disc"));
}

} // namespace Cli
