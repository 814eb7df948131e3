/*
 * Learns where each file's data lands while libisofs is still writing an image file, by reading
 * back the volume descriptor, the directory records and their Rock Ridge entries once they are on
 * disk. advance is called again and again with how many bytes exist. It reads the descriptor once
 * block 16 is written, then each queued folder whose bytes and continuation areas are written,
 * queuing its subfolders and collecting file pieces. Any unexpected record makes the layout
 * unusable for good. Once no folder is pending, the pieces are sorted by image offset, and plan or
 * planWithChecksums turn them into copies that finish the image from a given offset.
 */
#include "engine/image/ImageLayout.h"

#include "engine/Libraries.h"
#include "engine/image/SourceFileStream.h"

#include <cstdint>
#include <libisofs/libisofs.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace {

constexpr int64_t Block = 2048;
// The primary volume descriptor lies in block 16, so blocks 0 through 16 (34816 bytes) must be
// written before it can be read.
constexpr int64_t VolumeDescriptorEnd = 17 * Block;
// Bounds how many CE continuation areas one record may chain, so a looping chain cannot keep
// readRecord busy forever.
constexpr int MaxContinuations = 64;
constexpr unsigned char DirectoryFlag = 0x02;
constexpr unsigned char MultiExtentFlag = 0x80;

uint32_t le32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads exactly size bytes at offset, repeating short reads and reads interrupted by a signal; an
// error or end of file before size bytes gives false.
bool readAt(int fd, int64_t offset, int64_t size, QByteArray &out)
{
    out.resize(size);
    int64_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out.data() + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Where the block after a piece's last byte begins.
int64_t blockEnd(const ImageLayout::Piece &piece)
{
    // The next file's data starts on a new block: a piece at 4096 of 3000 bytes ends at 7096 and
    // gives 8192.
    return (piece.imageOffset + piece.length + Block - 1) / Block * Block;
}

} // namespace

int64_t ImageLayout::needOf(const PendingDir &dir)
{
    // A folder is readable once its extent is written; a relocated folder of unknown size needs
    // only its first block, which holds its "." record. A larger need set by waitFor wins.
    return std::max(dir.need, dir.offset + (dir.bytes < 0 ? Block : dir.bytes));
}

struct ImageLayout::Record
{
    QByteArray name;
    int64_t offset = 0;
    int64_t size = 0;
    unsigned char flags = 0;
    bool relocated = false; // the real place of a deep folder, reached through its child link
    // Byte offset of the folder a CL entry points to, or -1 when the record has none.
    int64_t childLink = -1;
    int64_t checksumIndex = -1; // "isofs.cx"
    ChecksumArea area; // "isofs.ca" (the root's "." only)
};

namespace {

uint64_t bigEndian(const QByteArray &bytes)
{
    // Folds the bytes most significant first; callers keep inputs to at most 8 bytes so nothing is
    // shifted out.
    uint64_t value = 0;
    for (const char c : bytes)
        value = value << 8 | static_cast<unsigned char>(c);
    return value;
}

// The attributes of one AAIP "AL" entry: component records of a name, then of its value, in turn. An
// entry continued in the next one is not read (false): libisofs then writes that image itself.
bool readAttributes(const unsigned char *p, int entry, int64_t &checksumIndex,
                    ImageLayout::ChecksumArea &area)
{
    // Needs the header plus a flags byte at version 1; flag bit 0 marks an entry continued in the
    // next AL entry, which is refused.
    if (entry < 5 || p[3] != 1 || (p[4] & 0x01) != 0)
        return false;
    QByteArray parts[2];
    int part = 0;
    // Each component is a flag byte, a length byte and that many bytes; flag bit 0 means the same
    // name or value goes on in the next component, so part flips only once one is complete.
    for (int at = 5; at < entry;) {
        if (at + 2 > entry || at + 2 + p[at + 1] > entry)
            return false;
        parts[part].append(reinterpret_cast<const char *>(p + at + 2), p[at + 1]);
        const bool continues = (p[at] & 0x01) != 0;
        at += 2 + p[at + 1];
        if (continues)
            continue;
        if (part == 1) {
            // 0x04 stands for "isofs." before the rest of the name.
            if (parts[0] ==
                QByteArray("\x04"
                           "cx",
                           3)) {
                // At most 8 bytes, so the index fits bigEndian's 64-bit result.
                if (parts[1].isEmpty() || parts[1].size() > 8)
                    return false;
                checksumIndex = int64_t(bigEndian(parts[1]));
            } else if (parts[0] ==
                       QByteArray("\x04"
                                  "ca",
                                  3)) {
                // START, END, COUNT and SIZE, each a length byte and big-endian bytes, then the type.
                const QByteArray &v = parts[1];
                int64_t numbers[4] = {};
                qsizetype i = 0;
                for (int64_t &number : numbers) {
                    // Each length byte must be 1 to 8, and its bytes must lie inside the value.
                    if (i >= v.size() || v[i] < 1 || v[i] > 8 || i + 1 + v[i] > v.size())
                        return false;
                    number = int64_t(bigEndian(v.mid(i + 1, v[i])));
                    i += 1 + v[i];
                }
                // Only an area from block 0 with 16-byte MD5 entries is accepted; END, given in
                // blocks, becomes the array's byte start, so END 100 gives 204800.
                if (numbers[0] != 0 || numbers[3] != 16 || v.mid(i) != "MD5")
                    return false;
                area.start = numbers[1] * Block;
                area.count = numbers[2];
            }
            parts[0].clear();
            parts[1].clear();
        }
        part = 1 - part;
    }
    // Ending on a name without its value means a malformed entry.
    return part == 0;
}

} // namespace

ImageLayout::ImageLayout(IsoImage *image, int64_t imageBytes, bool checksums)
    : m_image(image)
    , m_imageBytes(imageBytes)
    , m_checksums(checksums)
{ }

bool ImageLayout::fail()
{
    // With nothing pending and m_usable false, later calls to advance, plan and planWithChecksums
    // all answer false.
    m_usable = false;
    m_pending.clear();
    m_pieces.clear();
    return false;
}

int64_t ImageLayout::nextNeed() const
{
    if (!m_haveVolume)
        return VolumeDescriptorEnd;
    if (!m_pending.empty()) {
        int64_t need = m_imageBytes;
        for (const PendingDir &dir : m_pending)
            need = std::min(need, needOf(dir));
        return need;
    }
    // With every folder read, the next thing written is the first file's data (pieces are sorted
    // by then); with no pieces, the image end.
    return m_pieces.empty() ? m_imageBytes : m_pieces.front().imageOffset;
}

bool ImageLayout::readVolumeDescriptor(int fd)
{
    QByteArray pvd;
    if (!readAt(fd, 16 * Block, Block, pvd))
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(pvd.constData());
    // Requires a primary descriptor (type 1) with 2048-byte logical blocks, taken from the
    // little-endian half of the block size field.
    if (p[0] != 1 || pvd.mid(1, 5) != "CD001" || (p[128] | p[129] << 8) != Block)
        return false;
    // The root directory record is embedded at byte 156, with its extent block at 2 and its data
    // length at 10, both little-endian.
    const unsigned char *root = p + 156;
    m_pending.push_back(
        {int64_t(le32(root + 2)) * Block, int64_t(le32(root + 10)), iso_image_get_root(m_image)});
    m_haveVolume = true;
    return true;
}

QHash<QByteArray, void *> ImageLayout::childrenOf(IsoDir *dir) const
{
    QHash<QByteArray, void *> children;
    // libisofs is only called under the engine's shared lock here.
    std::lock_guard lock(EngineLibraries::isoLock());
    children.reserve(iso_dir_get_children_count(dir));
    IsoDirIter *iter = nullptr;
    // A failed iterator yields an empty map, so every record is then not found and the folder
    // fails.
    if (iso_dir_get_children(dir, &iter) != 1)
        return children;
    IsoNode *node = nullptr;
    while (iso_dir_iter_next(iter, &node) == 1)
        children.insert(QByteArray(iso_node_get_name(node)), node);
    iso_dir_iter_free(iter);
    return children;
}

// One directory record with its Rock Ridge entries, following continuation areas.
bool ImageLayout::readRecord(int fd, int64_t written, const unsigned char *data, int length, Record &record,
                             int64_t &continuationEnd) const
{
    // A record shorter than the fixed part, or one with an extended attribute record, is not
    // handled.
    if (length < 34 || data[1] != 0)
        return false;
    record.offset = int64_t(le32(data + 2)) * Block;
    record.size = le32(data + 10);
    record.flags = data[25];
    const int nameLength = data[32];
    // The system use area follows the name, padded by one byte when the name length is even; with
    // m_suspSkip 0, nothing else is skipped.
    int at = 33 + nameLength + (nameLength % 2 == 0 ? 1 : 0);
    if (at > length)
        return false;
    const unsigned char *p = data + at;
    int left = length - at;
    QByteArray continuation;
    for (int hops = 0;; ++hops) {
        int64_t ceOffset = -1;
        int64_t ceLength = 0;
        // Each SUSP entry has two signature letters, a length byte and a version byte; a length
        // under 4 or past the area's end means bad data.
        while (left >= 4) {
            const int entry = p[2];
            if (entry < 4 || entry > left)
                return false;
            if (p[0] == 'N' && p[1] == 'M') {
                if (entry < 5)
                    return false;
                // Flags 0x02 and 0x04 mark an NM naming the current or parent folder; other pieces
                // are appended, joining a name split over several NM entries.
                if ((p[4] & 0x06) == 0)
                    record.name.append(reinterpret_cast<const char *>(p + 5), entry - 5);
            } else if (p[0] == 'C' && p[1] == 'E') {
                if (entry < 28)
                    return false;
                // CE gives the block at 4, the offset within it at 12 and the length at 20; that
                // area is read once this one is done.
                ceOffset = int64_t(le32(p + 4)) * Block + le32(p + 12);
                ceLength = le32(p + 20);
            } else if (p[0] == 'C' && p[1] == 'L') {
                if (entry < 12)
                    return false;
                record.childLink = int64_t(le32(p + 4)) * Block;
            } else if (p[0] == 'R' && p[1] == 'E') {
                record.relocated = true;
            } else if (p[0] == 'A' && p[1] == 'L' && m_checksums) {
                if (!readAttributes(p, entry, record.checksumIndex, record.area))
                    return false;
            } else if (p[0] == 'S' && p[1] == 'T') {
                // ST ends the area; anything after it is ignored.
                break;
            }
            p += entry;
            left -= entry;
        }
        if (ceOffset < 0)
            return true;
        if (hops == MaxContinuations || ceOffset + ceLength > m_imageBytes)
            return false;
        // The continuation is not written yet: the caller waits until its end is written, then
        // reads the whole record again.
        if (ceOffset + ceLength > written) {
            continuationEnd = ceOffset + ceLength;
            return false;
        }
        if (!readAt(fd, ceOffset, ceLength, continuation))
            return false;
        p = reinterpret_cast<const unsigned char *>(continuation.constData());
        left = int(ceLength);
    }
}

void ImageLayout::waitFor(const PendingDir &dir, int64_t end, bool &retry)
{
    // dir must be an element of m_pending, since its address gives the index. The raised need
    // makes advance skip it until that many bytes exist.
    m_pending[size_t(&dir - m_pending.data())].need = end;
    retry = true;
}

bool ImageLayout::directoryBytes(int fd, int64_t written, const PendingDir &dir, QByteArray &bytes,
                                 bool &retry)
{
    int64_t size = dir.bytes;
    // For a relocated folder, needOf waited for one block, so its first 34 bytes are already
    // written.
    if (size < 0) {
        // A relocated folder: its "." record holds its size.
        if (!readAt(fd, dir.offset, 34, bytes))
            return false;
        size = le32(reinterpret_cast<const unsigned char *>(bytes.constData()) + 10);
        // Stored on the pending entry so that a retry neither rereads it nor waits for just one
        // block.
        m_pending[size_t(&dir - m_pending.data())].bytes = size;
    }
    // Extents span whole blocks and must lie inside the image.
    if (size <= 0 || size % Block != 0 || dir.offset + size > m_imageBytes)
        return false;
    if (dir.offset + size > written) {
        waitFor(dir, dir.offset + size, retry);
        return false;
    }
    return readAt(fd, dir.offset, size, bytes);
}

// The root's "." says whether there is Rock Ridge at all, and with checksums where they go.
bool ImageLayout::readRootRecord(int fd, int64_t written, const PendingDir &dir, const unsigned char *rec,
                                 int length, bool &retry)
{
    const unsigned char *su = rec + 34;
    if (length < 34 + 7 || su[0] != 'S' || su[1] != 'P' || su[4] != 0xbe || su[5] != 0xef)
        return false;
    // The SP entry's last byte is how many bytes precede the SUSP area in every other record. Only
    // 0 is handled, and storing it stops readDirectory from calling this again.
    m_suspSkip = su[6];
    if (m_suspSkip != 0)
        return false;
    if (!m_checksums)
        return true;
    Record root;
    int64_t continuationEnd = 0;
    if (!readRecord(fd, written, rec, length, root, continuationEnd)) {
        if (continuationEnd > 0) {
            // Back to -1 so readDirectory repeats this check when the folder is retried.
            m_suspSkip = -1;
            waitFor(dir, continuationEnd, retry);
        }
        return false;
    }
    // With checksums, a root without an isofs.ca area leaves nothing to plan, so the layout gives
    // up.
    if (root.area.start <= 0)
        return false;
    m_area = root.area;
    return true;
}

// A file's record: where its data lies, or with checksums the index of an empty file.
bool ImageLayout::takeFile(const Record &record, IsoNode *node, DirectoryFinds &finds) const
{
    // A record that continues the previous multi-extent file starts where that file's last section
    // ended.
    const int64_t sourceOffset = record.name == finds.runName ? finds.runOffset : 0;
    // A file in several sections would need its checksum over all of them: libisofs does that.
    if (m_checksums && ((record.flags & MultiExtentFlag) || sourceOffset > 0))
        return false;
    if (m_checksums && record.size == 0) {
        if (record.checksumIndex >= 0)
            finds.emptyFiles.push_back(record.checksumIndex);
        return true;
    }
    // The run goes on while sections carry the flag: a first section of 1000 bytes makes the next
    // record of that name start at source byte 1000.
    if (record.flags & MultiExtentFlag) {
        finds.runName = record.name;
        finds.runOffset = sourceOffset + record.size;
    } else {
        // A section without the flag ends the run, so a later record with the same name starts a
        // new file.
        finds.runName.clear();
    }
    // Without checksums, an empty file has no data to copy and needs nothing more.
    if (record.size == 0)
        return true;
    if (iso_node_get_type(node) != LIBISO_FILE)
        return false;
    IsoStream *stream = iso_file_get_stream(reinterpret_cast<IsoFile *>(node));
    // Only our own local files can be copied around libisofs; anything else keeps its path.
    if (!SourceFileStream::isSourceFileStream(stream) ||
        sourceOffset + record.size > int64_t(iso_stream_get_size(stream)) ||
        record.offset + record.size > m_imageBytes)
        return false;
    finds.pieces.push_back({record.offset, record.size, sourceOffset, stream, record.checksumIndex});
    return true;
}

bool ImageLayout::readDirectory(int fd, int64_t written, const PendingDir &dir, bool &retry)
{
    QByteArray bytes;
    if (!directoryBytes(fd, written, dir, bytes, retry))
        return false;
    const int64_t size = bytes.size();
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const QHash<QByteArray, void *> children = childrenOf(dir.node);
    DirectoryFinds finds;
    int index = 0;
    for (int64_t at = 0; at < size;) {
        const int length = data[at];
        if (length == 0) {
            // A zero length byte is padding, because records never cross a block; reading goes on
            // at the next block.
            at = (at / Block + 1) * Block;
            continue;
        }
        if (at + length > size || (at % Block) + length > Block)
            return false;
        const unsigned char *rec = data + at;
        at += length;
        if (index++ < 2) {
            // "." and "..": only the root's "." tells something.
            if (index == 1 && m_suspSkip < 0 && !readRootRecord(fd, written, dir, rec, length, retry))
                return false;
            continue;
        }
        Record record;
        int64_t continuationEnd = 0;
        if (!readRecord(fd, written, rec, length, record, continuationEnd)) {
            if (continuationEnd > 0)
                waitFor(dir, continuationEnd, retry);
            return false;
        }
        // A file of several sections (4 GiB and more) has one record per section.
        if (record.name.isEmpty() && !finds.runName.isEmpty())
            record.name = finds.runName;
        // An RE record is the relocated folder's real place, queued through the CL record that
        // points to it, so it is skipped here.
        if (record.relocated)
            continue;
        const auto found = children.constFind(record.name);
        // Every record must name a child of the compilation folder; otherwise records and
        // compilation disagree and the layout is given up.
        if (found == children.constEnd())
            return false;
        IsoNode *node = static_cast<IsoNode *>(found.value());
        const bool isDir = (record.flags & DirectoryFlag) != 0 || record.childLink >= 0;
        if (!isDir) {
            if (!takeFile(record, node, finds))
                return false;
            continue;
        }
        if (iso_node_get_type(node) != LIBISO_DIR)
            return false;
        // A CL record stands in for a folder moved elsewhere. It is queued at the link's offset
        // with size -1, so its own "." record supplies its size.
        if (record.childLink >= 0)
            finds.dirs.push_back({record.childLink, -1, reinterpret_cast<IsoDir *>(node)});
        else
            finds.dirs.push_back({record.offset, record.size, reinterpret_cast<IsoDir *>(node)});
    }
    // Merged only after every record succeeded, so a folder that must be retried is later read
    // again from scratch without doubling anything.
    m_pieces.insert(m_pieces.end(), finds.pieces.begin(), finds.pieces.end());
    m_emptyFiles.insert(m_emptyFiles.end(), finds.emptyFiles.begin(), finds.emptyFiles.end());
    m_pending.insert(m_pending.end(), finds.dirs.begin(), finds.dirs.end());
    return true;
}

bool ImageLayout::advance(int fd, int64_t written)
{
    if (!m_usable)
        return false;
    if (!m_haveVolume) {
        // Too little is written for the volume descriptor: this is not a failure, only nothing to
        // learn yet.
        if (written < VolumeDescriptorEnd)
            return true;
        if (!readVolumeDescriptor(fd))
            return fail();
    }
    bool progressed = true;
    // Passes repeat while some folder was read, because reading one can queue subfolders that are
    // already written.
    while (progressed && !m_pending.empty()) {
        progressed = false;
        for (size_t i = 0; i < m_pending.size();) {
            if (needOf(m_pending[i]) > written) {
                ++i;
                continue;
            }
            bool retry = false;
            if (readDirectory(fd, written, m_pending[i], retry)) {
                // i does not advance, since the next entry has moved into this slot; folders
                // appended by readDirectory are visited in this same pass.
                m_pending.erase(m_pending.begin() + std::ptrdiff_t(i));
                progressed = true;
            } else if (retry) {
                ++i;
            } else {
                return fail();
            }
        }
    }
    // Sorted once, when the last folder is read, because nextNeed, plan and forEachFile rely on
    // image order.
    if (m_pending.empty() && !m_sorted) {
        m_sorted = true;
        std::sort(m_pieces.begin(), m_pieces.end(),
                  [](const Piece &a, const Piece &b) { return a.imageOffset < b.imageOffset; });
    }
    return true;
}

template<typename First, typename Again>
bool ImageLayout::forEachFile(First first, Again again) const
{
    const Piece *last = nullptr;
    for (const Piece &piece : m_pieces) {
        // After sorting, names that share one file's data sit next to each other with the same
        // image offset.
        if (last && piece.imageOffset == last->imageOffset) {
            // Two names of one file share its data.
            if (piece.length != last->length || piece.stream != last->stream ||
                piece.sourceOffset != last->sourceOffset || !again(piece, *last))
                return false;
            continue;
        }
        last = &piece;
        if (!first(piece))
            return false;
    }
    return true;
}

bool ImageLayout::plan(int64_t from, std::vector<Piece> &pieces) const
{
    pieces.clear();
    if (!complete())
        return false;
    int64_t cursor = from;
    const bool walked = forEachFile(
        [&](const Piece &piece) {
            const int64_t end = blockEnd(piece);
            // Data that lies wholly before the cursor is already written and needs no copy.
            if (end <= cursor)
                return true;
            if (piece.imageOffset > cursor)
                return false; // something between files that only libisofs knows
            // Worked example: from 10240 and a piece at 8192 of 5000 bytes give skip 2048 and a
            // 2952-byte copy from sourceOffset + 2048; the cursor moves to 14336.
            const int64_t skip = cursor - piece.imageOffset;
            if (skip < piece.length)
                pieces.push_back({cursor, piece.length - skip, piece.sourceOffset + skip, piece.stream});
            cursor = end;
            return true;
        },
        [](const Piece &, const Piece &) { return true; });
    // The copies must reach exactly the image end; anything after the last file must come from
    // libisofs.
    return walked && cursor == m_imageBytes;
}

bool ImageLayout::planWithChecksums(int64_t from, std::vector<Piece> &pieces,
                                    std::vector<ChecksumAlias> &aliases,
                                    std::vector<int64_t> &emptyFiles) const
{
    pieces.clear();
    aliases.clear();
    emptyFiles = m_emptyFiles;
    // The image must end right after the area: the array rounded up to blocks (count 5 takes 80
    // bytes, so 2048), then one block for the session tag.
    if (!m_checksums || !complete() || m_area.start <= 0 || m_area.count < 2 ||
        m_area.start + m_area.arrayBytes() + Block != m_imageBytes)
        return false;
    // Every entry between the session's (0) and the array's own (count - 1) belongs to one file.
    std::vector<char> seen(size_t(m_area.count), 0);
    // Each file index may be claimed only once; 0 and count - 1 belong to the session and to the
    // array itself.
    auto claim = [&seen, this](int64_t index) {
        if (index < 1 || index >= m_area.count - 1 || seen[size_t(index)])
            return false;
        seen[size_t(index)] = 1;
        return true;
    };
    for (const int64_t index : m_emptyFiles) {
        if (!claim(index))
            return false;
    }
    int64_t cursor = from;
    const bool walked = forEachFile(
        [&](const Piece &piece) {
            // The whole of every file passes here, so that its checksum covers it.
            if (piece.imageOffset != cursor || !claim(piece.checksumIndex))
                return false;
            // Unlike plan, there are no partial copies here: from must fall exactly on a file's
            // start.
            pieces.push_back(piece);
            cursor = blockEnd(piece);
            return true;
        },
        [&](const Piece &piece, const Piece &first) {
            // A second name that records the same index needs no alias.
            if (piece.checksumIndex == first.checksumIndex)
                return true;
            if (!claim(piece.checksumIndex))
                return false;
            aliases.push_back({piece.checksumIndex, first.checksumIndex});
            return true;
        });
    // The copies must end where the array begins.
    if (!walked || cursor != m_area.start)
        return false;
    // An index that no file claimed would leave its MD5 unknown.
    for (int64_t index = 1; index < m_area.count - 1; ++index) {
        if (!seen[size_t(index)])
            return false;
    }
    return true;
}
