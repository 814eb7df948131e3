/*
 * Decides whether a path holds a readable ISO-9660 disc and reads its folders. Each step opens
 * without blocking and checks that the path is a regular file or a block device before anything
 * reads it. probe asks an optical drive whether a disc is in it, takes the medium's size and reads
 * the volume size from block 16. load runs probe, then has DiscDataSource::importImage read the
 * folders under an ImportGuard, and turns the guard's verdict and the libisofs code into an
 * Outcome. openMedium repeats the file type check for later readers of the same path.
 */
#include "engine/shared/DiscLoader.h"
#include "base/SystemError.h"
#include "engine/FileDescriptor.h"

#include "engine/shared/DiscDataSource.h"
#include "engine/shared/ImportGuard.h"
#include "engine/shared/IsoMessages.h"

#include <cstdint>
#include <libisofs/libisofs.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DiscLoader {

namespace {

constexpr int64_t BlockBytes = 2048;
// Block 16 holds the first volume descriptor, at byte 16 × 2048 = 32768.
constexpr int64_t PrimaryDescriptor = 16;

uint32_t littleEndian32(const uint8_t *p)
{
    // Bytes 00 10 00 00 give 4096: the low byte comes first.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// stat sizes only regular files; a block device is asked with BLKGETSIZE64, and -1 means the size
// is unknown.
int64_t sizeOf(int fd, const struct stat &st)
{
    if (S_ISREG(st.st_mode))
        return st.st_size;
    uint64_t bytes = 0;
    if (::ioctl(fd, BLKGETSIZE64, &bytes) == 0)
        return int64_t(bytes);
    return -1;
}

Loaded fails(Outcome outcome, const QString &reason)
{
    Loaded result;
    result.outcome = outcome;
    result.reason = reason;
    return result;
}

Loaded noDisc()
{
    return fails(Outcome::NoDisc, QStringLiteral("there is no disc in the drive, or a blank one"));
}

bool isMedium(const struct stat &st)
{
    return S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
}

} // namespace

int openMedium(const QByteArray &nativePath)
{
    // Not blocking: a FIFO put in an image's place would wait for a writer for ever.
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !isMedium(st)) {
        ::close(fd);
        // ENXIO replaces whatever fstat set, so callers see one code for anything that is not a
        // medium.
        errno = ENXIO;
        return -1;
    }
    // O_NONBLOCK stays: it changes nothing for reads from a file or a block device.
    return fd;
}

Loaded probe(const QByteArray &nativePath, Medium medium)
{
    Loaded result;
    const FileDescriptor fd(::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        // A drive without a disc, or a virtual drive whose file is not there yet.
        if (errno == ENOMEDIUM || (medium == Medium::Drive && errno == ENOENT))
            return noDisc();
        return fails(Outcome::Unreadable, SystemErrorText(errno));
    }
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) != 0)
        return fails(Outcome::Unreadable, SystemErrorText(errno));
    if (!isMedium(st))
        return fails(Outcome::NotADisc, QStringLiteral("it is not a disc or an image file"));
    // An optical drive opens without a disc in it and then fails every read with EIO; it tells an empty
    // or open tray when asked. Other block devices do not know the request and are read as they are.
    if (S_ISBLK(st.st_mode)) {
        // A block device that does not know the request returns -1, which matches neither status,
        // so it goes on to be read.
        const int status = ::ioctl(fd.get(), CDROM_DRIVE_STATUS, CDSL_CURRENT);
        if (status == CDS_NO_DISC || status == CDS_TRAY_OPEN)
            return noDisc();
    }
    result.mediumBytes = sizeOf(fd.get(), st);
    if (result.mediumBytes == 0) {
        if (medium == Medium::Drive)
            return noDisc();
        return fails(Outcome::NoFileSystem, QStringLiteral("the file is empty"));
    }
    std::array<uint8_t, BlockBytes> block {};
    ssize_t got = -1;
    do {
        got = ::pread(fd.get(), block.data(), block.size(), PrimaryDescriptor * BlockBytes);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        if (errno == ENOMEDIUM)
            return noDisc();
        return fails(Outcome::Unreadable, SystemErrorText(errno));
    }
    // A file shorter than 34816 bytes gives a short read and leaves volumeBytes at 0, which load
    // reports as NoFileSystem.
    if (got == BlockBytes && block[0] == 1 && std::memcmp(block.data() + 1, "CD001", 5) == 0)
        result.volumeBytes = int64_t(littleEndian32(block.data() + 80)) * BlockBytes;
    result.outcome = Outcome::Loaded;
    return result;
}

Loaded load(const QByteArray &nativePath, Medium medium, const std::atomic<bool> &cancel, bool checksums)
{
    Loaded result = probe(nativePath, medium);
    if (!result.loaded())
        return result;
    if (result.volumeBytes == 0)
        return fails(Outcome::NoFileSystem, QStringLiteral("it holds no ISO-9660 volume descriptor"));
    // Checked before the guard exists, so a cancel that is already set costs no libisofs work.
    if (cancel.load())
        return fails(Outcome::Cancelled, QString());

    // A mediumBytes of -1 counts as unknown, and the entry limit falls back to the largest disc.
    ImportGuard guard(cancel, result.mediumBytes);
    IsoImage *image = nullptr;
    const int ret = DiscDataSource::importImage(nativePath, &image, &guard, checksums);
    // Cancellation wins over the guard's problem, and that problem wins over the bare libisofs
    // code.
    if (guard.cancelled()) {
        result.outcome = Outcome::Cancelled;
    } else if (!guard.problem().isEmpty()) {
        result.outcome = Outcome::Damaged;
        result.reason = guard.problem();
    } else if (ret < 0) {
        result.outcome = Outcome::Damaged;
        // An unknown size (-1) never counts as truncated. A medium of 1000 blocks whose descriptor
        // records 1200 gives "ends after 1000 of the 1200 blocks".
        result.reason = result.mediumBytes > 0 && result.mediumBytes < result.volumeBytes
            ? QStringLiteral("it ends after %1 of the %2 blocks its volume descriptor records")
                  .arg(result.mediumBytes / BlockBytes)
                  .arg(result.volumeBytes / BlockBytes)
            : QStringLiteral("its folders cannot be read (%1)").arg(DiscLibraries::isoErrorText(ret));
    } else {
        result.image = image;
        return result;
    }
    // The image can be set here even with a non-negative code, when the guard reported lost data.
    if (image)
        iso_image_unref(image);
    return result;
}

} // namespace DiscLoader
