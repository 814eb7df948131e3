/*
 * Checks an image or disc against the MD5s libisofs recorded in it. loadRecorded loads the folders
 * under the libisofs lock and copies out each file's recorded sum and the session's. takeSums then
 * reads the medium once, chunk by chunk, feeding the session's running MD5 and each file's. judge
 * compares the results, and a file counts as damaged when its bytes reach past the point where
 * reading stopped. Recorded carries the data from loading to judging, and Taken carries it from
 * reading to judging.
 */
#include "engine/image/ChecksumVerifier.h"

#include "base/SystemError.h"
#include "engine/Libraries.h"
#include "engine/image/ImageFiles.h"
#include "engine/image/ImageTree.h"
#include "engine/shared/DiscLoader.h"

#include <cstdint>
#include <libisofs/libisofs.h>

#include <QFile>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

// The session's start and end are block numbers; multiplying by this gives byte offsets, so block
// 1000 is byte 2,048,000.
constexpr int64_t BlockBytes = 2048;
// One read of 1 MiB per step, so `stop` and the progress report are checked once per mebibyte.
constexpr int64_t ChunkBytes = 1 << 20;

using Md5 = std::array<char, 16>;

// One running MD5 of libisofs's own kind, freed with its owner.
class Md5Context final
{
public:
    Md5Context() { iso_md5_start(&m_context); }
    ~Md5Context()
    {
        if (m_context) {
            char ignored[16];
            iso_md5_end(&m_context, ignored);
        }
    }
    Md5Context(const Md5Context &) = delete;
    Md5Context &operator=(const Md5Context &) = delete;
    void add(const char *data, int64_t bytes)
    {
        // The narrowing to int holds because each call passes part of a single chunk, at most
        // ChunkBytes.
        iso_md5_compute(m_context, const_cast<char *>(data), int(bytes));
    }
    Md5 end()
    {
        Md5 sum {};
        iso_md5_end(&m_context, sum.data());
        return sum;
    }

private:
    void *m_context = nullptr;
};

// What the image says about itself: its file layout and the recorded sums, with fileChecksum
// running parallel to layout.files by index.
struct Recorded
{
    ImageFiles::Layout layout;
    std::vector<int> fileChecksum; // index into sums, -1: none recorded for the file
    std::vector<Md5> sums;
    bool haveSession = false;
    uint32_t sessionStart = 0;
    uint32_t sessionEnd = 0;
    Md5 session {};
};

// The MD5s taken of what the medium gives: each file's with a recorded one, and the session's.
struct Taken
{
    // Each file's context starts null and is created when its first bytes arrive; judge creates
    // one for a file that has no bytes.
    explicit Taken(size_t fileCount)
        : files(fileCount)
    { }
    std::vector<std::unique_ptr<Md5Context>> files;
    Md5Context session;
    int64_t readable = 0; // where the medium stopped answering, if it did
};

// The image's files with the MD5s recorded for them, and the session's; false with `check` saying why
// when the folders could not be loaded.
bool loadRecorded(const QByteArray &nativePath, DiscLoader::Medium medium, const std::atomic<bool> &stop,
                  Recorded &recorded, ImageCheck &check)
{
    // The lock is held from loading until the image is released, so libisofs is used by one caller
    // at a time.
    std::lock_guard lock(EngineLibraries::isoLock());
    const DiscLoader::Loaded read = DiscLoader::load(nativePath, medium, stop, true);
    if (!read.loaded()) {
        check = ChecksumVerifier::refusal(read, QFile::decodeName(nativePath));
        return false;
    }
    IsoImage *image = read.image;
    recorded.layout = ImageFiles::collect(image);
    for (const ImageFiles::File &file : recorded.layout.files) {
        Md5 sum {};
        // A result of 1 means the file carries a recorded MD5; any other result marks the file
        // with -1, and judge skips it.
        if (iso_file_get_md5(image, file.node, sum.data(), 0) == 1) {
            recorded.fileChecksum.push_back(int(recorded.sums.size()));
            recorded.sums.push_back(sum);
        } else {
            recorded.fileChecksum.push_back(-1);
        }
    }
    recorded.haveSession = iso_image_get_session_md5(image, &recorded.sessionStart, &recorded.sessionEnd,
                                                     recorded.session.data(), 0) == 1;
    iso_image_unref(image);
    return true;
}

// One pass over [from, end) of `fd` feeds the session's checksum and each file's; false when stopped.
bool takeSums(int fd, const Recorded &recorded, int64_t from, int64_t end, const std::atomic<bool> &stop,
              const ChecksumVerifier::Progress &progress, Taken &taken)
{
    ImageFiles::Sweep sweep(recorded.layout.sections);
    std::unique_ptr<char[]> buffer(new char[ChunkBytes]);
    const int64_t sessionEnd = int64_t(recorded.sessionEnd) * BlockBytes;
    taken.readable = from;
    for (int64_t at = from; at < end;) {
        if (stop.load())
            return false;
        const int64_t want = std::min(ChunkBytes, end - at);
        int64_t got = 0;
        // Short reads are retried until the chunk is full. A result of 0 (end of the medium) or an
        // error other than EINTR leaves got short, which ends the pass below.
        while (got < want) {
            const ssize_t n = ::pread(fd, buffer.get() + got, size_t(want - got), off_t(at + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        // Only the bytes before the session's end feed its sum. For example, with the session
        // ending at 2,048,000, a chunk at 1,048,576 adds 999,424 bytes.
        if (at < sessionEnd)
            taken.session.add(buffer.get(), std::min(got, sessionEnd - at));
        sweep.pass(at, buffer.get(), got, [&](int file, const char *data, int64_t bytes) {
            if (recorded.fileChecksum[size_t(file)] < 0)
                return;
            auto &context = taken.files[size_t(file)];
            if (!context)
                context = std::make_unique<Md5Context>();
            context->add(data, bytes);
        });
        at += got;
        taken.readable = at;
        if (progress)
            progress(at - from, end - from);
        if (got < want)
            break; // the rest cannot be read: whatever lies there is damaged
    }
    // An unreadable medium still returns true; how far it could be read is kept in taken.readable
    // for judge.
    return true;
}

// The verdict: a file is intact when all of it could be read and its MD5 is the recorded one.
void judge(const Recorded &recorded, Taken &taken, ImageCheck &check)
{
    // A file's end is the furthest end of any of its sections, since a large file can have
    // several.
    std::vector<int64_t> fileEnds(recorded.layout.files.size(), 0);
    for (const ImageFiles::Section &section : recorded.layout.sections)
        fileEnds[size_t(section.file)] =
            std::max(fileEnds[size_t(section.file)], section.offset + section.bytes);
    for (size_t i = 0; i < recorded.layout.files.size(); ++i) {
        const int sum = recorded.fileChecksum[i];
        if (sum < 0)
            continue;
        ++check.filesChecked;
        // A file reaching past the readable point is damaged without comparing sums; for example,
        // a file ending at 10 MiB fails when reading stopped at 8 MiB.
        bool intact = fileEnds[i] <= taken.readable;
        if (intact) {
            auto &context = taken.files[i];
            if (!context)
                context = std::make_unique<Md5Context>(); // an empty file
            intact = context->end() == recorded.sums[size_t(sum)];
        }
        if (!intact)
            check.damaged << recorded.layout.files[i].path;
    }
    const int64_t sessionEnd = int64_t(recorded.sessionEnd) * BlockBytes;
    // Because of the short-circuit, the session's MD5 is finished only when the whole session was
    // read.
    const bool sessionIntact =
        !recorded.haveSession || (taken.readable >= sessionEnd && taken.session.end() == recorded.session);
    // A bad session sum is reported as a separate area only when no file explains it.
    if (!sessionIntact && check.damaged.isEmpty())
        check.damagedAreas << QStringLiteral("(outside the files: the folders, descriptors or padding)");
    check.outcome = check.damaged.isEmpty() && check.damagedAreas.isEmpty() ? ImageCheck::Outcome::Intact
                                                                            : ImageCheck::Outcome::Damaged;
}

} // namespace

ImageCheck ChecksumVerifier::refusal(const DiscLoader::Loaded &read, const QString &name)
{
    ImageCheck check;
    switch (read.outcome) {
    case DiscLoader::Outcome::Loaded:
        break;
    case DiscLoader::Outcome::Cancelled:
        check.outcome = ImageCheck::Outcome::Cancelled;
        break;
    case DiscLoader::Outcome::NoDisc:
        check.error = QStringLiteral("There is no disc in %1, or a blank one.").arg(name);
        check.noDisc = true;
        break;
    case DiscLoader::Outcome::NotADisc:
        check.error = QStringLiteral("%1 cannot be read: %2").arg(name, read.reason);
        break;
    case DiscLoader::Outcome::Unreadable:
        check.error = QStringLiteral("Cannot read %1: %2").arg(name, read.reason);
        break;
    case DiscLoader::Outcome::NoFileSystem:
        check.error = QStringLiteral("%1 holds no readable ISO-9660 file system: %2").arg(name, read.reason);
        break;
    case DiscLoader::Outcome::Damaged:
        // Its volume descriptor is there: what follows it is damaged, not missing.
        check.outcome = ImageCheck::Outcome::Damaged;
        check.damagedAreas << QStringLiteral("(the folders: %1)").arg(read.reason);
        break;
    }
    return check;
}

ImageCheck ChecksumVerifier::verify(const QByteArray &nativePath, DiscLoader::Medium medium,
                                    const std::atomic<bool> &stop, const Progress &progress)
{
    ImageCheck check;
    if (!EngineLibraries::ensureIsoInit()) {
        check.error = QStringLiteral("The image library could not be started.");
        return check;
    }
    Recorded recorded;
    if (!loadRecorded(nativePath, medium, stop, recorded, check))
        return check;
    // There is nothing to compare, so the medium is not opened.
    if (!recorded.haveSession && recorded.sums.empty()) {
        check.outcome = ImageCheck::Outcome::NoChecksums;
        return check;
    }

    const int fd = DiscLoader::openMedium(nativePath);
    if (fd < 0) {
        check.error =
            QStringLiteral("Cannot read %1: %2").arg(QFile::decodeName(nativePath), SystemErrorText(errno));
        return check;
    }
    // The descriptor is closed on every return below.
    const auto closeFd = std::unique_ptr<int, void (*)(int *)>(new int(fd), [](int *p) {
        ::close(*p);
        delete p;
    });

    // The session's range holds every file: one pass feeds the session's checksum and each file's.
    const int64_t from = int64_t(recorded.sessionStart) * BlockBytes;
    // Reading runs to the session's end or to the furthest file section, whichever lies further,
    // so every file's bytes are covered.
    int64_t end = int64_t(recorded.sessionEnd) * BlockBytes;
    for (const ImageFiles::Section &section : recorded.layout.sections)
        end = std::max(end, section.offset + section.bytes);
    Taken taken(recorded.layout.files.size());
    if (!takeSums(fd, recorded, from, end, stop, progress, taken)) {
        check.outcome = ImageCheck::Outcome::Cancelled;
        return check;
    }
    judge(recorded, taken, check);
    return check;
}
