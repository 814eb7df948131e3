/*
 * Writes the compiled image to a file, copies a disc sector by sector into a file, and runs the
 * two checks (checksums recorded in an image, and a disc against an image file). A write or a copy
 * gathers what it needs first and then runs with m_writing set under m_writeMutex. That flag is
 * what lets CancelImageWrite set the shared WriteControl's cancel. Why a write or copy did not
 * start or did not finish is kept in m_lastError for LastImageError. Checks reset m_checkCancel
 * when they start and report progress through the engine's signals, sent at most every 100 ms plus
 * once at the end.
 */
#include "base/KestraneError.h"
#include "base/SystemError.h"
#include "engine/FileDescriptor.h"
#include "engine/ImageSide.h"
#include "engine/Libraries.h"
#include "engine/WriteBehind.h"

#include "engine/drives/DriveRegistry.h"
#include "engine/image/ChecksumVerifier.h"
#include "engine/image/ImageComparison.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// One mebibyte is 512 blocks of 2048 bytes.
constexpr int64_t ChunkBytes = 1 << 20; // one read from the drive, one write(2)
constexpr qint64 CopyProgressEveryMs = 50;
constexpr qint64 CheckProgressEveryMs = 100;

// "D" or "D:": the path the drive of that letter reads from; empty when no drive has the letter.
QString drivePath(const QString &drive)
{
    // Accepts "d" or "d:", with the letter upper-cased. Anything longer, such as "DE:", gives an
    // empty path.
    const QString letter = drive.endsWith(QLatin1Char(':')) ? drive.chopped(1) : drive;
    if (letter.size() != 1)
        return {};
    return DriveLetters::devicePath(letter.at(0).toUpper());
}

bool namesDrive(const QString &source)
{
    // Only a letter followed by a colon counts. A bare "D" is taken as a file path.
    return source.size() == 2 && source.at(0).isLetter() && source.at(1) == QLatin1Char(':');
}

} // namespace

bool ImageSide::refuse(const QString &reason)
{
    std::lock_guard guard(m_writeMutex);
    // Always returns false, so a caller can refuse in a single return statement.
    m_lastError = reason;
    return false;
}

bool ImageSide::WriteImageFile(const QString &isoPath)
{
    WriteSettings settings;
    Iso_Image *image = nullptr;
    try {
        // The null-character check and the tree lookup both throw KestraneError, and either
        // becomes a refusal with its message. m_writing is not touched on that path.
        refuseNullCharacter(isoPath);
        std::lock_guard lock(EngineLibraries::isoLock());
        image = imageTree().image();
        settings = writeSettings();
    } catch (const KestraneError &e) {
        return refuse(e.message());
    }
    {
        std::lock_guard guard(m_writeMutex);
        // The reset clears a cancel left over from an earlier job before the flag lets a new
        // cancel in.
        m_control->reset();
        m_writing = true;
    }
    const ImageWriter::Result result =
        ImageWriter::write(image, settings, isoPath, *m_control, [this](qint64 written, qint64 total) {
            Q_EMIT m_engine.OnImageWriteProgress(written, total);
        });
    std::lock_guard guard(m_writeMutex);
    m_writing = false;
    m_lastError = result.error;
    return result.ok;
}

void ImageSide::CancelImageWrite()
{
    std::lock_guard guard(m_writeMutex);
    if (m_writing || m_importing)
        m_control->cancel = true;
}

QString ImageSide::LastImageError() const
{
    std::lock_guard guard(m_writeMutex);
    return m_lastError;
}

namespace {

// The blocks an ISO-9660 volume says it spans (its primary descriptor, block 16, among the first
// `bytes` of the disc); 0 when the disc starts with no such descriptor.
int64_t recordedVolumeBlocks(const char *start, int64_t bytes)
{
    constexpr int64_t Descriptor = 16 * 2048;
    // The descriptor at block 16 must be inside the bytes read. A first read shorter than 17
    // blocks (34816 bytes) gives 0, and the size check below is then skipped.
    if (bytes < Descriptor + 2048)
        return 0;
    const auto *d = reinterpret_cast<const unsigned char *>(start + Descriptor);
    if (d[0] != 1 || std::memcmp(d + 1, "CD001", 5) != 0)
        return 0;
    // Bytes 80 to 83 of the descriptor hold the volume's block count in little-endian order. For
    // example, the bytes 00 10 00 00 give 4096.
    return int64_t(d[80]) | int64_t(d[81]) << 8 | int64_t(d[82]) << 16 | int64_t(d[83]) << 24;
}

} // namespace

// A raw copy ends where the disc ends; one shorter than its own volume is damaged, never a copy.
bool ImageSide::CopyDiscRaw(int index, const QString &isoPath)
{
    // Reads the drive from the image job's thread: the drive registry is shared, not any drive side.
    Drives::DriveRegistry &registry = Drives::DriveRegistry::instance();
    Drives::DriveRegistry::Entry *entry = registry.entry(index);
    if (!entry)
        return refuse(QStringLiteral("There is no such drive."));
    // The drive's letter is counted from D: index 0 is "D:" and index 2 is "F:".
    const QString drive = QString(QChar('D' + index)) + QLatin1Char(':');
    if (entry->busy)
        return refuse(QStringLiteral("Drive %1 is busy.").arg(drive));
    if (!registry.acquire(*entry))
        return refuse(QStringLiteral("The drive %1 could not be opened.").arg(drive));
    const int64_t total = entry->drive->dataBytes();
    registry.pumpMessages();
    // A disc reporting 0 or fewer data bytes is refused before m_writing is set and before any
    // file is made.
    if (total <= 0)
        return refuse(QStringLiteral("The disc in drive %1 holds no data to copy.").arg(drive));

    {
        std::lock_guard guard(m_writeMutex);
        m_control->reset();
        m_writing = true;
    }
    WriteControl &control = *m_control;
    const ImageWriter::Result result =
        ImageWriter::writeThrough(isoPath, control, [&](int fd, WriteBehind &behind, QString &error) {
            std::unique_ptr<char[]> buffer(new char[ChunkBytes]);
            QElapsedTimer sinceProgress;
            sinceProgress.start();
            Q_EMIT m_engine.OnImageWriteProgress(0, total);
            // The disc is read in 1 MiB chunks, and the last chunk holds only what remains. For
            // example, a total of 2.5 MiB is read as 1, 1 and 0.5 MiB. Cancel is checked before
            // each read.
            for (int64_t done = 0; done < total;) {
                if (control.cancel.load())
                    return false;
                const int64_t want = std::min(ChunkBytes, total - done);
                const bool read = entry->drive->read(done, buffer.get(), want);
                registry.pumpMessages();
                if (!read) {
                    error = QStringLiteral("The disc in drive %1 could not be read at block %2.")
                                .arg(drive)
                                .arg(done / 2048);
                    return false;
                }
                if (done == 0) {
                    if (const int64_t recorded = recordedVolumeBlocks(buffer.get(), want);
                        recorded * 2048 > total) {
                        error = QStringLiteral("The disc in drive %1 is damaged: it ends after %2 of the %3 "
                                               "blocks its volume descriptor records.")
                                    .arg(drive)
                                    .arg(total / 2048)
                                    .arg(recorded);
                        return false;
                    }
                }
                int writeError = 0;
                if (!writeAll(fd, buffer.get(), size_t(want), writeError) ||
                    (writeError = behind.advance(done + want)) != 0) {
                    error =
                        QStringLiteral("Could not write %1: %2").arg(isoPath, SystemErrorText(writeError));
                    return false;
                }
                done += want;
                // Progress goes out at most every 50 ms, and always when the last chunk has been
                // written.
                if (sinceProgress.elapsed() >= CopyProgressEveryMs || done == total) {
                    Q_EMIT m_engine.OnImageWriteProgress(done, total);
                    sinceProgress.restart();
                }
            }
            return true;
        });
    std::lock_guard guard(m_writeMutex);
    m_writing = false;
    m_lastError = result.error;
    return result.ok;
}

ImageCheck ImageSide::VerifyImageChecksums(const QString &source)
{
    // The reset comes before anything else, so a CancelImageCheck made before this call has no
    // effect on it.
    m_checkCancel = false;
    QString path = source;
    if (namesDrive(source)) {
        path = drivePath(source);
        if (path.isEmpty()) {
            ImageCheck check;
            // The outcome stays at its default, Failed, with only the error set.
            check.error = QStringLiteral("There is no drive %1").arg(source);
            return check;
        }
    }
    QElapsedTimer since;
    since.start();
    const DiscLoader::Medium medium =
        namesDrive(source) ? DiscLoader::Medium::Drive : DiscLoader::Medium::ImageFile;
    // The path is given in the local file system's encoding. A source that names a drive is read
    // as a drive medium, anything else as an image file.
    return ChecksumVerifier::verify(QFile::encodeName(path), medium, m_checkCancel,
                                    [&](int64_t done, int64_t total) {
                                        if (since.elapsed() >= CheckProgressEveryMs || done == total) {
                                            Q_EMIT m_engine.OnImageCheckProgress(done, total);
                                            since.restart();
                                        }
                                    });
}

ImageCheck ImageSide::CompareDiscWithImage(const QString &drive, const QString &isoPath)
{
    m_checkCancel = false;
    // Here the drive must be a drive name ("D" or "D:"). There is no fallback to a file path.
    const QString medium = drivePath(drive);
    if (medium.isEmpty()) {
        ImageCheck check;
        check.error = QStringLiteral("There is no drive %1").arg(drive);
        return check;
    }
    QElapsedTimer since;
    since.start();
    return ImageComparison::compare(QFile::encodeName(medium), QFile::encodeName(isoPath), m_checkCancel,
                                    [&](int64_t done, int64_t total) {
                                        if (since.elapsed() >= CheckProgressEveryMs || done == total) {
                                            Q_EMIT m_engine.OnImageCheckProgress(done, total);
                                            since.restart();
                                        }
                                    });
}

void ImageSide::CancelImageCheck()
{
    m_checkCancel = true;
}
