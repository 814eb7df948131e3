/*
 * Builds the damaged disc images for the image tests, and lists in Rows the verdict and message
 * fragments each damage should produce. make() writes into the given folder. A few damages are a
 * bare file, a FIFO or no file at all, and three have makers of their own. The rest start from one
 * genisoimage tree of three 1 MiB files, a folder MANY of 301 small files and a folder D1; that
 * image is then cut or patched in place through the ISO-9660 record helpers below. Any step that
 * fails records a gtest failure and yields an empty path.
 */
#include "DamagedDiscs.h"

#include "ImageTestSupport.h"

#include "engine/Libraries.h"

#include <QFile>
#include <QList>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
// libburn.h first: it puts its API, burn_source too, in namespace burn.
#include <libburn/libburn.h>
#include <libisofs/libisofs.h>
#include <optional>

namespace DamagedDiscs {

using V = Verdict;

// One row for each of the twelve damages make() handles: its name, the damage, a message with X:
// for the drive, and three verdict and text pairs. Several texts are fragments, cut where the rest
// depends on which file or folder libisofs meets first.
const Row Rows[12] = {
    {"CutInFileData",
     Damage::CutInFileData,
     "Could not read X:\\", // whichever file lies behind the cut
     {V::NoChecksums, "records no checksums"},
     {V::Damaged, "(beyond the end of the image)"},
     {V::Damaged, "files differ from the image"}},
    {"CutInDirectoryArea",
     Damage::CutInDirectoryArea,
     "The disc in drive X: is damaged: it ends after",
     {V::Damaged, "(the folders: it ends after"},
     {V::Refused, "is damaged: it ends after"},
     {V::Refused, "could not be read back for the comparison: it ends after"}},
    {"RandomBytesOverFolderRecords",
     Damage::RandomBytesOverFolderRecords,
     "The disc in drive X: is damaged",
     {V::Damaged, "(the folders: "},
     {V::Refused, "is damaged: "},
     {V::Refused, "could not be read back for the comparison"}},
    {"FolderLoopsToRoot",
     Damage::FolderLoopsToRoot,
     "The disc in drive X: is damaged: the folder \\D1 leads back into a folder that holds it",
     {V::Damaged, "the folder \\D1 leads back into a folder that holds it"},
     {V::Refused, "the folder \\D1 leads back into a folder that holds it"},
     {V::Refused, "the folder \\D1 leads back into a folder that holds it"}},
    {"FanOut",
     Damage::FanOut,
     "The disc in drive X: is damaged: the folders \\a", // whichever two libisofs meets first
     {V::Damaged, "share their records"},
     {V::Refused, "share their records"},
     {V::Refused, "share their records"}},
    {"OverlapIntoParent",
     Damage::OverlapIntoParent,
     "The disc in drive X: is damaged: the folder \\a\\b\\zz leads back into a folder that holds it",
     {V::Damaged, "the folder \\a\\b\\zz leads back into a folder that holds it"},
     {V::Refused, "the folder \\a\\b\\zz leads back into a folder that holds it"},
     {V::Refused, "the folder \\a\\b\\zz leads back into a folder that holds it"}},
    {"ZeroByteFile",
     Damage::ZeroByteFile,
     "There is no disc in drive X:, or the disc in it is blank.",
     {V::Refused, "There is no disc in "},
     {V::Refused, "There is no disc in "},
     {V::Refused, "could not be read back for the comparison: the file is empty"}},
    {"TextFile",
     Damage::TextFile,
     "The disc in drive X: holds no readable file system: it holds no ISO-9660 volume descriptor",
     {V::Refused, "holds no readable ISO-9660 file system: it holds no ISO-9660 volume descriptor"},
     {V::Refused, "holds no readable ISO-9660 file system: it holds no ISO-9660 volume descriptor"},
     {V::Refused, "could not be read back for the comparison: it holds no ISO-9660 volume descriptor"}},
    {"FifoAsDrive",
     Damage::FifoAsDrive,
     "The disc in drive X: (",
     {V::Refused, "cannot be read: it is not a disc or an image file"},
     {V::Refused, "it is not a disc or an image file"},
     {V::Refused, "could not be read back for the comparison: it is not a disc or an image file"}},
    {"EmptyDrive",
     Damage::EmptyDrive,
     "There is no disc in drive X:, or the disc in it is blank.",
     {V::Refused, "There is no disc in "},
     {V::Refused, "There is no disc in "},
     {V::Refused, "could not be read back for the comparison: No such file or directory"}},
    {"BootEntryLoadsCatalogue",
     Damage::BootEntryLoadsCatalogue,
     "The disc in drive X: is damaged: its boot catalogue names itself as a boot image",
     {V::Damaged, "its boot catalogue names itself as a boot image"},
     {V::Refused, "is damaged: its boot catalogue names itself as a boot image"},
     {V::Refused, "could not be read back for the comparison: its boot catalogue names itself"}},
    {"DeepFolderChain",
     Damage::DeepFolderChain,
     "The disc in drive X: is damaged: its folders nest deeper than a path of 4096 bytes can name",
     {V::Damaged, "its folders nest deeper than a path of 4096 bytes can name"},
     {V::Refused, "is damaged: its folders nest deeper than a path of 4096 bytes can name"},
     {V::Refused, "could not be read back for the comparison: its folders nest deeper"}},
};

namespace {

// ISO-9660 logical blocks are 2048 bytes. The primary volume descriptor sits at block 16, 32768
// bytes in, and its root directory record is at byte 156 of it, 32924.
constexpr qint64 Block = 2048;
constexpr qint64 PrimaryDescriptor = 16 * Block;
constexpr qint64 RootRecord = PrimaryDescriptor + 156;

// Reads the little-endian half of a field; the caller keeps at + 4 within d.
uint32_t le32(const QByteArray &d, qint64 at)
{
    const auto *p = reinterpret_cast<const uint8_t *>(d.constData() + at);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Both-endian 32-bit field of a directory record.
void setBoth32(QByteArray &d, qint64 at, uint32_t value)
{
    // Writes the little-endian copy first, then the big-endian one in the next four bytes:
    // 0x00000021 becomes 21 00 00 00 00 00 00 21.
    for (int i = 0; i < 4; ++i) {
        d[at + i] = char((value >> (8 * i)) & 0xff);
        d[at + 4 + i] = char((value >> (8 * (3 - i))) & 0xff);
    }
}

// The offsets of the records of the folder whose own record is at `folderRecord`, "." and ".." left out.
QList<qint64> recordsOf(const QByteArray &d, qint64 folderRecord)
{
    QList<qint64> records;
    // A record's extent block is at +2 and its data length at +10, so the folder's records run
    // from block × 2048 for that many bytes. The d.size() bound ends the walk early in a cut
    // image.
    const qint64 start = qint64(le32(d, folderRecord + 2)) * Block;
    const qint64 end = start + le32(d, folderRecord + 10);
    for (qint64 at = start; at < end && at < d.size();) {
        const int length = uint8_t(d[at]);
        // Records never cross a block, so a zero length byte is padding and the walk jumps to the
        // next block, for example from byte 5000 to 6144.
        if (length == 0) {
            at = (at / Block + 1) * Block;
            continue;
        }
        // "." and ".." have a one-byte name of 0x00 or 0x01.
        const bool selfOrParent = uint8_t(d[at + 32]) == 1 && uint8_t(d[at + 33]) <= 1;
        if (!selfOrParent)
            records << at;
        at += length;
    }
    return records;
}

QByteArray recordName(const QByteArray &d, qint64 record)
{
    // The name length is at +32 and the name follows at +33; a file keeps its ;1 version.
    return d.mid(record + 33, uint8_t(d[record + 32]));
}

// The offset of the record named `name` (ISO-9660 name as recorded, e.g. "F3.BIN;1") in the folder
// whose own record is at `folderRecord`.
std::optional<qint64> childRecord(const QByteArray &d, qint64 folderRecord, const QByteArray &name)
{
    // A linear scan: the first record with exactly that name wins, and nullopt means there is
    // none.
    for (qint64 record : recordsOf(d, folderRecord)) {
        if (recordName(d, record) == name)
            return record;
    }
    return std::nullopt;
}

std::optional<qint64> rootRecord(const QByteArray &d, const QByteArray &name)
{
    return childRecord(d, RootRecord, name);
}

qint64 extentOf(const QByteArray &d, const QByteArray &name)
{
    // Gives the byte offset of a root entry's extent, or -1 when the root holds no such name.
    const std::optional<qint64> record = rootRecord(d, name);
    return record ? qint64(le32(d, *record + 2)) * Block : -1;
}

// Every folder record of the folder at `folderRecord` is pointed at the first one's extent; answers
// that first record.
std::optional<qint64> shareOneExtent(QByteArray &d, qint64 folderRecord)
{
    std::optional<qint64> first;
    for (qint64 record : recordsOf(d, folderRecord)) {
        // Only records with the directory flag, bit 0x02 of +25, are changed, and files are left
        // alone. Both extent and length are copied, so every such folder now reads as the first
        // one's records. The first record itself is untouched, so the next level can follow it.
        if (!(uint8_t(d[record + 25]) & 0x02))
            continue;
        if (!first) {
            first = record;
            continue;
        }
        setBoth32(d, record + 2, le32(d, *first + 2));
        setBoth32(d, record + 10, le32(d, *first + 10));
    }
    return first;
}

bool makeIso(const QString &tree, const QString &disc)
{
    // Builds Joliet and Rock Ridge images; returns false after recording genisoimage's stderr as a
    // test failure.
    const ImageTest::ProcessResult made =
        ImageTest::run(QStringLiteral("genisoimage"),
                       {QStringLiteral("-quiet"), QStringLiteral("-J"), QStringLiteral("-R"),
                        QStringLiteral("-o"), disc, tree});
    if (made.exitCode != 0)
        ADD_FAILURE() << "genisoimage: " << made.err.constData();
    return made.exitCode == 0;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // On a failed open the failure is recorded and an empty array comes back, which the later
    // layout checks reject.
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot read " << path.toStdString();
    return file.readAll();
}

bool writeAll(const QString &path, const QByteArray &d)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(d) != d.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return false;
    }
    return true;
}

// 1.3 MB that would expand to 200 × 200 × 200 folders of one file each.
QString makeFanOut(const QString &folder, const QString &disc)
{
    // Three levels of 200 folders, with the leaf under the first folder of the third level. After
    // patching, every root folder shares the first one's extent, every folder in that shares its
    // first one's, and so on. 600 folder records then read as 200 × 200 × 200 = 8,000,000 paths.
    // Each level is patched inside the extent of the previous level's first folder, which stays as
    // written.
    const QString tree = folder + QStringLiteral("/tree");
    const auto name = [](char level, int i) {
        return QStringLiteral("%1%2").arg(QLatin1Char(level)).arg(i, 3, 10, QLatin1Char('0'));
    };
    for (int i = 0; i < 200; ++i) {
        ImageTest::makeDirs(tree + QLatin1Char('/') + name('a', i));
        ImageTest::makeDirs(tree + QStringLiteral("/a000/") + name('b', i));
        ImageTest::makeDirs(tree + QStringLiteral("/a000/b000/") + name('c', i));
    }
    ImageTest::writeFile(tree + QStringLiteral("/a000/b000/c000/leaf.txt"), "leaf");
    if (!makeIso(tree, disc))
        return {};
    QByteArray d = readAll(disc);
    const std::optional<qint64> a = shareOneExtent(d, RootRecord);
    const std::optional<qint64> b = a ? shareOneExtent(d, *a) : std::nullopt;
    const std::optional<qint64> c = b ? shareOneExtent(d, *b) : std::nullopt;
    if (!c) {
        ADD_FAILURE() << "unexpected layout of the fan-out image";
        return {};
    }
    return writeAll(disc, d) ? disc : QString();
}

// B's records fill several blocks; ZZ's, the last, is pointed at the block that holds it, not B's first.
QString makeOverlap(const QString &folder, const QString &disc)
{
    // 60 files with long names make B's records fill more than one block, and ZZ, sorting after
    // them, lands in a later block; the check refuses a layout where ZZ shares B's first block.
    // ZZ's extent then becomes the block holding its own record, so its contents are a tail of B's
    // records that includes ZZ again. With B at block 40 and ZZ's record in block 41, ZZ points at
    // 41.
    const QString tree = folder + QStringLiteral("/tree");
    for (int i = 0; i < 60; ++i)
        ImageTest::writeFile(tree + QStringLiteral("/a/b/file %1 with a longer name.txt").arg(i), "b");
    ImageTest::writeFile(tree + QStringLiteral("/a/b/zz/z.txt"), "z");
    if (!makeIso(tree, disc))
        return {};
    QByteArray d = readAll(disc);
    const std::optional<qint64> a = rootRecord(d, "A");
    const std::optional<qint64> b = a ? childRecord(d, *a, "B") : std::nullopt;
    const std::optional<qint64> zz = b ? childRecord(d, *b, "ZZ") : std::nullopt;
    if (!zz || *zz / Block == qint64(le32(d, *b + 2))) {
        ADD_FAILURE() << "unexpected layout of the overlap image";
        return {};
    }
    setBoth32(d, *zz + 2, uint32_t(*zz / Block));
    return writeAll(disc, d) ? disc : QString();
}

// A bootable disc whose default boot entry loads the boot catalogue's block instead of its image.
QString makeBootEntryOnCatalogue(const QString &folder, const QString &disc)
{
    const QString tree = folder + QStringLiteral("/tree");
    ImageTest::writeFile(tree + QStringLiteral("/boot.img"), QByteArray(2048, '\xf4'));
    ImageTest::writeFile(tree + QStringLiteral("/readme.txt"), "boots");
    // -b and -c make an El Torito disc whose boot record descriptor is block 17; bytes 7 to 29
    // must spell its identifier before anything is patched.
    const ImageTest::ProcessResult made =
        ImageTest::run(QStringLiteral("genisoimage"),
                       {QStringLiteral("-quiet"), QStringLiteral("-R"), QStringLiteral("-b"),
                        QStringLiteral("boot.img"), QStringLiteral("-no-emul-boot"), QStringLiteral("-c"),
                        QStringLiteral("boot.cat"), QStringLiteral("-o"), disc, tree});
    if (made.exitCode != 0) {
        ADD_FAILURE() << "genisoimage: " << made.err.constData();
        return {};
    }
    QByteArray d = readAll(disc);
    constexpr qint64 BootRecord = 17 * Block;
    if (d.size() < BootRecord + Block || d.mid(BootRecord + 7, 23) != "EL TORITO SPECIFICATION") {
        ADD_FAILURE() << "unexpected layout of the bootable image";
        return {};
    }
    // The boot catalogue's block number sits little-endian at byte 71 of that descriptor. The
    // default entry is the catalogue's second 32-byte entry, and its load block is at byte 8 of
    // it. The catalogue's own number is written there, so with the catalogue at block 33 the bytes
    // at 33 × 2048 + 40 = 67,624 become 33.
    const uint32_t catalogue = le32(d, BootRecord + 71);
    const qint64 defaultEntryLoad = qint64(catalogue) * Block + 32 + 8;
    for (int i = 0; i < 4; ++i)
        d[defaultEntryLoad + i] = char((catalogue >> (8 * i)) & 0xff);
    return writeAll(disc, d) ? disc : QString();
}

// Folders no file system here can hold (a path of 3,000 levels is 27,000 bytes), so written through
// libisofs itself, with Rock Ridge and without the relocation of deep folders.
QString makeDeepChain(const QString &disc)
{
    // libisofs is set up before its first call. Each level adds "deepfold" plus a separator, 9
    // bytes, so 455 levels make 4095 bytes and the 456th makes 4104.
    EngineLibraries::ensureIsoInit();
    IsoImage *image = nullptr;
    if (iso_image_new("DEEP", &image) < 0) {
        ADD_FAILURE() << "iso_image_new failed";
        return {};
    }
    IsoDir *dir = iso_image_get_root(image);
    // Names of 8 bytes: the path passes 4096 bytes at the 456th folder. (With names of one byte it
    // does so at the 2048th, which takes half a second here, but far longer in a sanitizer's build.)
    for (int level = 0; level < 3000 && dir; ++level) {
        // A failed add leaves child null, which ends the loop and fails the check below.
        IsoDir *child = nullptr;
        iso_image_add_new_dir(image, dir, "deepfold", &child);
        dir = child;
    }
    IsoStream *stream = nullptr;
    char *bytes = static_cast<char *>(std::malloc(6)); // the stream frees it
    std::memcpy(bytes, "bottom", 6);
    // A null dir means a level could not be added; the image reference is dropped on any of these
    // failures.
    if (!dir || iso_memory_stream_new(reinterpret_cast<unsigned char *>(bytes), 6, &stream) < 0 ||
        iso_image_add_new_file(image, dir, "f.txt", stream, nullptr) < 0) {
        ADD_FAILURE() << "could not build the deep tree";
        iso_image_unref(image);
        return {};
    }
    IsoWriteOpts *options = nullptr;
    iso_write_opts_new(&options, 1);
    // Deep paths keep the chain from being relocated, and longer paths lets a path run past the
    // usual length limit.
    iso_write_opts_set_allow_deep_paths(options, 1);
    iso_write_opts_set_allow_longer_paths(options, 1);
    ::burn_source *raw = nullptr;
    const int made = iso_image_create_burn_source(image, options, &raw);
    // The options are freed and the image reference dropped once the burn source exists; the data
    // is then pulled from the source.
    iso_write_opts_free(options);
    iso_image_unref(image);
    if (made < 0) {
        ADD_FAILURE() << "iso_image_create_burn_source failed: " << made;
        return {};
    }
    // The same object under the name libburn.h gives it.
    auto *source = reinterpret_cast<burn::burn_source *>(raw);
    QFile out(disc);
    bool ok = out.open(QIODevice::WriteOnly);
    unsigned char block[Block];
    // read_xt is asked for one block at a time, and the loop stops at the first short read, which
    // is the end of the image, or at a failed write.
    while (ok && source->read_xt(source, block, Block) == Block)
        ok = out.write(reinterpret_cast<const char *>(block), Block) == Block;
    // free_data releases the source's own data before the struct itself is freed with free().
    source->free_data(source);
    std::free(source);
    if (!ok)
        ADD_FAILURE() << "could not write " << disc.toStdString();
    return ok ? disc : QString();
}

} // namespace

QString make(Damage damage, const QString &folder)
{
    const QString disc = folder + QStringLiteral("/disc.iso");
    // Each damage takes one of three ways: a bare file, a FIFO or nothing; a maker of its own; or
    // the shared tree patched below.
    switch (damage) {
    case Damage::ZeroByteFile:
    case Damage::TextFile:
        // 6,800 bytes of text end before block 16 at byte 32,768, so no volume descriptor can be
        // found; the zero-byte file reads like a blank disc.
        ImageTest::writeFile(
            disc, damage == Damage::TextFile ? QByteArray("Just some notes.\n").repeated(400) : QByteArray());
        return disc;
    case Damage::FifoAsDrive:
        ImageTest::makeFifo(disc);
        return disc;
    case Damage::EmptyDrive:
        // Nothing is created; the path names no file, which Rows expects to surface as No such
        // file or directory.
        return disc;
    case Damage::FanOut:
        return makeFanOut(folder, disc);
    case Damage::OverlapIntoParent:
        return makeOverlap(folder, disc);
    case Damage::BootEntryLoadsCatalogue:
        return makeBootEntryOnCatalogue(folder, disc);
    case Damage::DeepFolderChain:
        return makeDeepChain(disc);
    default:
        break;
    }
    const QString tree = folder + QStringLiteral("/tree");
    // F3.BIN is the last of three 1 MiB files. MANY holds 301 records of at least 44 bytes each,
    // 13,244 bytes, so its records span more than two blocks.
    for (int i = 1; i <= 3; ++i)
        ImageTest::writeFile(tree + QStringLiteral("/f%1.bin").arg(i), ImageTest::patterned(1 << 20, i));
    for (int i = 1; i <= 301; ++i)
        ImageTest::writeFile(tree + QStringLiteral("/many/file%1.txt").arg(i), QByteArray::number(i));
    ImageTest::writeFile(tree + QStringLiteral("/D1/in.txt"), "inside");
    if (!makeIso(tree, disc))
        return {};
    QByteArray d = readAll(disc);

    const qint64 lastFile = extentOf(d, "F3.BIN;1");
    const qint64 many = extentOf(d, "MANY");
    if (lastFile < 0 || many < 0) {
        ADD_FAILURE() << "unexpected layout of the genisoimage image";
        return {};
    }
    switch (damage) {
    case Damage::CutInFileData:
        // The cut lands 300,000 bytes into F3.BIN's 1 MiB of data, so the image ends inside a
        // file.
        d.truncate(lastFile + 300000);
        break;
    case Damage::CutInDirectoryArea:
        // The cut falls two blocks into MANY's records, which run past 4096 bytes, so the folder
        // area ends midway.
        d.truncate(many + 2 * Block);
        break;
    case Damage::RandomBytesOverFolderRecords: {
        // Seed 7 gives the same bytes every run; they cover MANY's records from byte 300 to the
        // end of its third block.
        QRandomGenerator random(7);
        for (qint64 at = many + 300; at < many + 3 * Block; ++at)
            d[at] = char(random.bounded(256));
        break;
    }
    case Damage::FolderLoopsToRoot: {
        const std::optional<qint64> d1 = rootRecord(d, "D1");
        if (!d1) {
            ADD_FAILURE() << "no record of D1";
            return {};
        }
        // D1 takes the root's extent and length, so opening D1 shows the root, which holds D1
        // again.
        setBoth32(d, *d1 + 2, le32(d, RootRecord + 2));
        setBoth32(d, *d1 + 10, le32(d, RootRecord + 10));
        break;
    }
    default:
        break;
    }
    return writeAll(disc, d) ? disc : QString();
}

} // namespace DamagedDiscs
