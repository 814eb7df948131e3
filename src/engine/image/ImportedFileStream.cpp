/*
 * Wraps a libisofs stream that reads a file from an imported disc in a stream class of its own, so
 * that each read first checks the job's cancel flag and each read failure, including a file that
 * ends before its stated size, is recorded on the shared WriteControl together with the disc path.
 * The block starts with the libisofs header, whose data field points back at the block. Open,
 * close, size, repeatability and size updates forward to the wrapped stream. `wrap` takes a
 * reference on the disc stream, and streamFree gives it back and deletes the Watch.
 */
#include "engine/image/ImportedFileStream.h"

#include "engine/image/ImageTree.h"
#include "engine/image/IsoStreamHeader.h"
#include "engine/image/SourceFileStream.h"
#include "engine/shared/IsoMessages.h"

#include <cstdint>
#include <libisofs/libisofs.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// What does not fit a plain C allocation: libisofs frees the block itself, we free this.
struct Watch
{
    // Shared with the job: its cancel flag is read before each read, and fail() receives the
    // reason of a failed open or read.
    std::shared_ptr<WriteControl> control;
    QString discPath;
};

struct StreamBlock
{
    IsoStreamHeader header;
    IsoStream *disc;
    ino_t serial;
    // Compared with the stream's size when a read answers 0, to tell a complete file from one that
    // stops short.
    off_t delivered; // bytes handed out since the stream was opened
    Watch *watch;
};

// The file system id each wrapper reports; with device 0 and the per-wrapper serial as inode, no
// two wrappers report the same id.
constexpr unsigned int ImportedFsId = 0x4b49;
std::atomic<ino_t> nextSerial {1};

StreamBlock *blockOf(IsoStream *stream)
{
    // wrap sets header.data to the block itself, so this reaches the block through the header.
    return static_cast<StreamBlock *>(reinterpret_cast<IsoStreamHeader *>(stream)->data);
}

IsoStream *discOf(IsoStream *stream)
{
    return blockOf(stream)->disc;
}

int failWith(StreamBlock *block, const QString &reason)
{
    block->watch->control->fail(
        QStringLiteral("Could not read %1 from the disc: %2").arg(block->watch->discPath, reason));
    // The reason is already recorded on the control; libisofs only gets the read error code.
    return static_cast<int>(ISO_FILE_READ_ERROR);
}

int streamOpen(IsoStream *stream)
{
    StreamBlock *block = blockOf(stream);
    // Reset so that a repeatable stream opened again counts its bytes from zero.
    block->delivered = 0;
    const int ret = iso_stream_open(block->disc);
    if (ret < 0)
        return failWith(block, DiscLibraries::isoErrorText(ret));
    return ret;
}

int streamClose(IsoStream *stream)
{
    return iso_stream_close(discOf(stream));
}

off_t streamSize(IsoStream *stream)
{
    return iso_stream_get_size(discOf(stream));
}

int streamRead(IsoStream *stream, void *buf, size_t count)
{
    StreamBlock *block = blockOf(stream);
    // Relaxed load: a cancel set by another thread stops the next read without touching the disc
    // stream.
    if (block->watch->control->cancel.load(std::memory_order_relaxed))
        return static_cast<int>(ISO_CANCELED);
    const int got = iso_stream_read(block->disc, buf, count);
    if (got < 0)
        return failWith(block, DiscLibraries::isoErrorText(got));
    const off_t size = iso_stream_get_size(block->disc);
    // Example: size 4096, 2048 delivered, and the disc stream answers 0, so the read fails with
    // "it ends after 2048 of its 4096 bytes". A request for 0 bytes is excluded, since 0 is the
    // right answer then.
    if (got == 0 && count > 0 && block->delivered < size)
        return failWith(block,
                        QStringLiteral("it ends after %1 of its %2 bytes").arg(block->delivered).arg(size));
    block->delivered += got;
    return got;
}

int streamIsRepeatable(IsoStream *stream)
{
    return iso_stream_is_repeatable(discOf(stream));
}

void streamGetId(IsoStream *stream, unsigned int *fsId, dev_t *devId, ino_t *inoId)
{
    *fsId = ImportedFsId;
    *devId = 0;
    *inoId = blockOf(stream)->serial;
}

void streamFree(IsoStream *stream)
{
    // libisofs frees the allocation itself after this.
    StreamBlock *block = blockOf(stream);
    // The Watch was made with new, so it is deleted here; the block, allocated with malloc, is
    // left to libisofs.
    delete block->watch;
    // Gives back the reference taken in wrap.
    iso_stream_unref(block->disc);
}

int streamUpdateSize(IsoStream *stream)
{
    return iso_stream_update_size(discOf(stream));
}

IsoStream *streamInput(IsoStream *, int)
{
    return nullptr;
}

int streamCompare(IsoStream *a, IsoStream *b)
{
    const ino_t x = blockOf(a)->serial;
    const ino_t y = blockOf(b)->serial;
    // Only serials are compared, so two wrappers over the same disc stream still count as
    // different data.
    return x < y ? -1 : (x > y ? 1 : 0);
}

IsoStreamIface streamClass = {
    3,           {'u', 's', 'e', 'r'}, streamOpen,  streamClose, streamSize,
    streamRead,  streamIsRepeatable,   streamGetId, streamFree,  streamUpdateSize,
    streamInput, streamCompare,        nullptr,
};

} // namespace

iso_stream *ImportedFileStream::wrap(iso_stream *disc, std::shared_ptr<WriteControl> control,
                                     const QString &discPath)
{
    // The Watch holds C++ members and comes from new; the block comes from malloc because libisofs
    // frees it itself.
    auto *watch = new (std::nothrow) Watch {std::move(control), discPath};
    auto *block = static_cast<StreamBlock *>(std::malloc(sizeof(StreamBlock)));
    // If either allocation failed, both are released (freeing or deleting null does nothing), and
    // the disc stream gains no reference.
    if (!block || !watch) {
        std::free(block);
        delete watch;
        return nullptr;
    }
    block->header.klass = &streamClass;
    block->header.refcount = 1;
    block->header.data = block;
    // The wrapper owns this reference until streamFree.
    iso_stream_ref(disc);
    block->disc = disc;
    block->serial = nextSerial.fetch_add(1, std::memory_order_relaxed);
    block->delivered = 0;
    block->watch = watch;
    return reinterpret_cast<iso_stream *>(block);
}
