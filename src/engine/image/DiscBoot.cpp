/*
 * Learns how a loaded disc boots and carries that into a new image tree. The constructor reads the
 * disc's first 32 KB system area and its El Torito boot records. It keeps the system area only
 * where libisofs can write it again for the copy, and each kept entry records the path of its boot
 * image or a reference to a hidden one. apply, called later with the tree and a destination
 * folder, sets the system area, then recreates the boot records through placeImage and recreate.
 * It then hands the notes collected along the way to the tree. The destructor releases the
 * references taken on hidden boot images.
 */
#include "engine/image/DiscBoot.h"

#include "engine/image/ImportedFileStream.h"
#include "engine/shared/IsoMessages.h"

#include <cstdint>
#include <libisofs/libisofs.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// The system area is the first 16 blocks of 2048 bytes.
constexpr int SystemAreaBytes = 32768;
constexpr int MbrBytes = 512;
// The MBR partition table holds four 16-byte entries, in bytes 446 to 509, just before the boot
// signature.
constexpr int PartitionTableStart = 446;
constexpr int PartitionTableEnd = 510;
// A node hidden from every tree libisofs writes.
constexpr int HiddenEverywhere = LIBISO_HIDE_ON_RR | LIBISO_HIDE_ON_JOLIET | LIBISO_HIDE_ON_1999 |
    LIBISO_HIDE_ON_HFSPLUS | LIBISO_HIDE_ON_FAT;

// Where libisofs lays the MBR out anew for the image it writes (ISO_SYSTEM_AREA options): bit 0 a
// partition over the whole image, bit 1 an ISOLINUX isohybrid MBR; the type bits 2-7 are 0 for an MBR.
constexpr int ProtectiveLabel = 1 << 0;
constexpr int IsohybridMbr = 1 << 1;
// Masks bits 2-7, giving 0xfc; with options 0x2 the type is 0, so an isohybrid MBR is recognized.
constexpr int TypeMask = 0x3f << 2;

// Checks the half-open range [from, to).
bool allZero(const QByteArray &bytes, int from, int to)
{
    for (int i = from; i < to; ++i) {
        if (bytes[i] != '\0')
            return false;
    }
    return true;
}

// Walks up through the parents to the root, so a node under /isolinux named isolinux.bin gives
// "/isolinux/isolinux.bin". The result is empty when the node is not linked to the root, and
// learnEntries uses that to find hidden boot images.
QString pathIn(IsoImage *image, IsoNode *node)
{
    QStringList parts;
    const auto *root = reinterpret_cast<IsoNode *>(iso_image_get_root(image));
    while (node != root) {
        IsoDir *parent = iso_node_get_parent(node);
        if (!parent)
            return {};
        parts.prepend(QString::fromUtf8(iso_node_get_name(node)));
        node = reinterpret_cast<IsoNode *>(parent);
    }
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

bool exists(IsoImage *image, const QString &path)
{
    IsoNode *node = nullptr;
    return iso_tree_path_to_node(image, path.toUtf8().constData(), &node) == 1 && node;
}

// `folder`/`base`, or with a number added when that name is taken.
QString freePath(IsoImage *image, const QString &folder, const QString &base)
{
    // For example, when "/boot.catalog" is taken, the next tries are "/boot.catalog.1", then
    // "/boot.catalog.2".
    QString path = folder + QLatin1Char('/') + base;
    for (int n = 1; exists(image, path); ++n)
        path = folder + QLatin1Char('/') + base + QLatin1Char('.') + QString::number(n);
    return path;
}

// The options libisofs's own analysis of the area reports, or -1 when it names none.
int reportedOptions(IsoImage *disc, QString &summary)
{
    char **lines = nullptr;
    int count = 0;
    int options = -1;
    if (iso_image_report_system_area(disc, &lines, &count, 0) != 1 || !lines)
        return options;
    for (int i = 0; i < count; ++i) {
        // Each report line has the form "key: value"; lines without a colon are skipped.
        const QString line = QString::fromLatin1(lines[i]);
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        bool ok = false;
        if (key == QLatin1String("System area options")) {
            // Base 0 also accepts a value written in hex with a 0x prefix.
            const int parsed = value.toInt(&ok, 0);
            if (ok)
                options = parsed;
        } else if (key == QLatin1String("System area summary")) {
            summary = value;
        }
    }
    // This second call, with bit 15 set, hands the report's lines back to libisofs to be freed.
    iso_image_report_system_area(disc, &lines, &count, 1 << 15);
    return options;
}

// The disc's own words for a boot record: platform, load segment and size, bootable or not, the
// boot info table options, id string and selection criteria.
void setRecord(ElToritoBootImage *boot, const DiscBoot::Entry &entry)
{
    el_torito_set_boot_platform_id(boot, static_cast<uint8_t>(entry.platform));
    el_torito_set_load_seg(boot, static_cast<short>(entry.loadSegment));
    el_torito_set_load_size(boot, static_cast<short>(entry.loadSize));
    if (!entry.bootable)
        el_torito_set_no_bootable(boot);
    el_torito_set_isolinux_options(boot, entry.isolinuxOptions, 0);
    // The setters take non-const pointers, so they are given copies of the entry's arrays.
    std::array<uint8_t, 28> id = entry.idString;
    std::array<uint8_t, 20> selection = entry.selection;
    el_torito_set_id_string(boot, id.data());
    el_torito_set_selection_crit(boot, selection.data());
}

} // namespace

// Both steps only record data and notes; nothing reaches a tree until apply.
DiscBoot::DiscBoot(IsoImage *disc, const QString &drive)
    : m_drive(drive)
{
    learnSystemArea(disc);
    learnEntries(disc);
}

// Releases the references taken in learnEntries on boot images that are not linked to the disc's
// root.
DiscBoot::~DiscBoot()
{
    for (const Entry &entry : m_entries) {
        if (entry.hiddenFile)
            iso_node_unref(reinterpret_cast<IsoNode *>(entry.hiddenFile));
    }
}

QString DiscBoot::note(const QString &text) const
{
    return QStringLiteral("The disc in drive %1 %2").arg(m_drive, text);
}

void DiscBoot::learnSystemArea(IsoImage *disc)
{
    QByteArray data(SystemAreaBytes, '\0');
    int loadedOptions = 0;
    // An area that is missing or all zero is dropped without a note.
    if (iso_image_get_system_area(disc, data.data(), &loadedOptions, 0) != 1 ||
        allZero(data, 0, SystemAreaBytes))
        return;
    QString summary;
    const int options = reportedOptions(disc, summary);
    const bool mbrOnly = allZero(data, MbrBytes, SystemAreaBytes);
    // This is an MBR of the kind libisofs lays out anew. For example, options 2 with a GPT after
    // byte 512 keeps bytes 0-511, zeroes the rest, and leaves a note.
    if (options >= 0 && (options & TypeMask) == 0 && (options & (ProtectiveLabel | IsohybridMbr))) {
        // libisofs writes this MBR's partition table for the copy's own size and places.
        m_area = SystemArea {data, options};
        m_haveArea = true;
        if (!mbrOnly) {
            // A GPT or Apple partition map behind the MBR names the disc's places and size; libisofs
            // would write it unchanged, pointing into the copy's files.
            m_area.data.replace(MbrBytes, SystemAreaBytes - MbrBytes,
                                QByteArray(SystemAreaBytes - MbrBytes, '\0'));
            m_notes << note(
                QStringLiteral("its partition tables after the MBR (%1) cannot be laid out again "
                               "for the copy and were left out; the MBR was kept.")
                    .arg(summary.isEmpty() ? QStringLiteral("GPT, Apple partition map") : summary));
        }
        return;
    }
    // An unreported layout (-1) is still kept when only boot code is present, with an empty
    // partition table and zeros after the MBR.
    if ((options < 0 || (options & TypeMask) == 0) && mbrOnly &&
        allZero(data, PartitionTableStart, PartitionTableEnd)) {
        // Boot code without partitions names no place on the disc: it is kept as it is.
        m_area = SystemArea {data, 0};
        m_haveArea = true;
        return;
    }
    m_notes << note(
        QStringLiteral("its system area (the first 32 KB%1) cannot be laid out again for the copy "
                       "and was left out.")
            .arg(summary.isEmpty() ? QString() : QStringLiteral(": ") + summary));
}

void DiscBoot::learnEntries(IsoImage *disc)
{
    // libisofs 1.5.4 reads the catalogue of an image without one from a null pointer: ask first.
    if (iso_image_get_boot_image(disc, nullptr, nullptr, nullptr) != 1)
        return;
    IsoBoot *catalog = nullptr;
    uint32_t catalogBlock = 0;
    char *content = nullptr;
    off_t contentBytes = 0;
    if (iso_image_get_bootcat(disc, &catalog, &catalogBlock, &content, &contentBytes) != 1)
        return;
    // The catalogue's raw bytes are not needed, only its node.
    std::free(content);
    int count = 0;
    ElToritoBootImage **boots = nullptr;
    IsoFile **files = nullptr;
    // The arrays are freed even when the call fails.
    if (iso_image_get_all_boot_imgs(disc, &count, &boots, &files, 0) != 1) {
        std::free(boots);
        std::free(files);
        return;
    }
    for (int i = 0; i < count; ++i) {
        ElToritoBootImage *boot = boots[i];
        Entry entry;
        enum eltorito_boot_media_type type = ELTORITO_NO_EMUL;
        el_torito_get_boot_media_type(boot, &type);
        entry.mediaType = type;
        entry.platform = el_torito_get_boot_platform_id(boot);
        entry.loadSegment = el_torito_get_load_seg(boot);
        entry.loadSize = el_torito_get_load_size(boot);
        entry.bootable = el_torito_get_bootable(boot) == 1;
        // A negative result, which is an error, counts as no options.
        entry.isolinuxOptions = std::max(0, el_torito_get_isolinux_options(boot, 0));
        // The tables libisofs finds in the image hold the disc's block addresses: patched again, they
        // point at the copy's.
        if (el_torito_seems_boot_info_table(boot, 0) == 1)
            entry.isolinuxOptions |= 1;
        if (el_torito_seems_boot_info_table(boot, 1) == 1)
            entry.isolinuxOptions |= 1 << 9;
        el_torito_get_id_string(boot, entry.idString.data());
        el_torito_get_selection_crit(boot, entry.selection.data());
        IsoNode *file = reinterpret_cast<IsoNode *>(files[i]);
        // A null file means the boot image lies outside the file system, and placeImage reports
        // the entry as left out.
        if (!file) {
            entry.inFile = false;
        } else {
            entry.path = pathIn(disc, file);
            // An empty path means the file is not reachable from the root. A reference keeps it
            // alive until the destructor.
            if (entry.path.isEmpty()) {
                iso_node_ref(file);
                entry.hiddenFile = files[i];
            }
        }
        m_entries.push_back(entry);
    }
    std::free(boots);
    std::free(files);
    auto *catalogNode = reinterpret_cast<IsoNode *>(catalog);
    if (catalogNode)
        m_catalogPath = pathIn(disc, catalogNode);
    // A catalogue missing from the tree stays hidden everywhere in the copy; otherwise it keeps
    // the disc's own hidden flags.
    m_catalogHidden = m_catalogPath.isEmpty() ? HiddenEverywhere : iso_node_get_hidden(catalogNode);
}

void DiscBoot::apply(ImageTree &tree, const QStringList &dest, const std::shared_ptr<WriteControl> &control)
{
    if (m_haveArea) {
        // Only a tree without a system area takes this one; identical data from the same disc
        // passes without a note.
        if (tree.systemArea().data.isEmpty()) {
            tree.setSystemArea(m_area);
            tree.touch();
        } else if (tree.systemArea().data != m_area.data) {
            m_notes << note(QStringLiteral("the image already has the system area of another disc; this "
                                           "disc's was left out."));
        }
    }
    if (!m_entries.empty())
        recreate(tree, dest, control);
    for (const QString &text : std::as_const(m_notes))
        tree.addNote(text);
}

// Returns the boot image's path in the copy, or an empty string after adding a note saying why the
// entry was dropped.
QString DiscBoot::placeImage(ImageTree &tree, size_t index, const QString &destPath, Iso_Dir *destDir,
                             const std::shared_ptr<WriteControl> &control)
{
    const Entry &entry = m_entries[index];
    const QString number = QString::number(index + 1);
    if (!entry.inFile) {
        m_notes << note(QStringLiteral("boot entry %1 lies outside its file system (in a partition "
                                       "after it) and was left out; the copy does not boot that way.")
                            .arg(number));
        return QString();
    }
    IsoImage *image = tree.image();
    // For example, dest "/discs/a" and "/isolinux/isolinux.bin" give
    // "/discs/a/isolinux/isolinux.bin".
    QString path = destPath + entry.path;
    if (entry.hiddenFile) {
        // An image the disc hides from its folders stays hidden in the copy's.
        path = freePath(image, destPath, QStringLiteral("boot-image-%1.img").arg(number));
        IsoStream *stream = ImportedFileStream::wrap(iso_file_get_stream(entry.hiddenFile), control,
                                                     m_drive + QStringLiteral("(boot image %1)").arg(number));
        IsoFile *file = nullptr;
        // The name relative to destDir is the path minus the destination folder and its slash.
        const QByteArray name = path.mid(destPath.size() + 1).toUtf8();
        if (!stream || iso_tree_add_new_file(destDir, name.constData(), stream, &file) < 0) {
            if (stream)
                iso_stream_unref(stream);
            m_notes << note(QStringLiteral("boot entry %1 could not be kept: out of memory.").arg(number));
            return QString();
        }
        // LIBISO_HIDE_BUT_WRITE keeps the file out of every tree while its data is still written,
        // so the boot record can point at it.
        iso_node_set_hidden(reinterpret_cast<IsoNode *>(file), HiddenEverywhere | LIBISO_HIDE_BUT_WRITE);
        tree.countAdded(reinterpret_cast<IsoNode *>(file));
    }
    IsoNode *node = nullptr;
    // The image must be a regular file that is already in the copy.
    if (iso_tree_path_to_node(image, path.toUtf8().constData(), &node) != 1 || !node ||
        iso_node_get_type(node) != LIBISO_FILE) {
        m_notes << note(QStringLiteral("boot entry %1 could not be kept: its image %2 is not in the copy.")
                            .arg(number, path));
        return QString();
    }
    return path;
}

void DiscBoot::recreate(ImageTree &tree, const QStringList &dest,
                        const std::shared_ptr<WriteControl> &control)
{
    IsoImage *image = tree.image();
    // An image has one boot catalogue, so a second disc's records would conflict with it.
    if (iso_image_get_boot_image(image, nullptr, nullptr, nullptr) == 1) {
        m_notes << note(QStringLiteral("the image already boots another disc's way; this disc's boot records "
                                       "were left out."));
        return;
    }
    // For the root, the path is empty, so the entries' paths are used as they are.
    const QString destPath = dest.isEmpty() ? QString() : QLatin1Char('/') + dest.join(QLatin1Char('/'));
    auto *destNode = tree.find(dest);
    if (!destNode || iso_node_get_type(destNode) != LIBISO_DIR)
        return;
    auto *destDir = reinterpret_cast<IsoDir *>(destNode);

    std::vector<std::pair<const Entry *, QString>> placed;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const QString path = placeImage(tree, i, destPath, destDir, control);
        if (!path.isEmpty())
            placed.emplace_back(&m_entries[i], path);
    }
    if (placed.empty())
        return;

    // The catalogue keeps the disc's folder and name under dest, for example "/isolinux/boot.cat",
    // taking a numbered name if that is taken; otherwise it is named "boot.catalog".
    const QString catalogPath = m_catalogPath.isEmpty()
        ? freePath(image, destPath, QStringLiteral("boot.catalog"))
        : freePath(image, destPath + m_catalogPath.left(m_catalogPath.lastIndexOf(QLatin1Char('/'))),
                   m_catalogPath.mid(m_catalogPath.lastIndexOf(QLatin1Char('/')) + 1));
    for (size_t i = 0; i < placed.size(); ++i) {
        const Entry &entry = *placed[i].first;
        const QByteArray path = placed[i].second.toUtf8();
        const auto type = static_cast<enum eltorito_boot_media_type>(entry.mediaType);
        ElToritoBootImage *boot = nullptr;
        // The first placed entry creates the catalogue, and the others are added to it; if the
        // first fails, nothing more is added.
        const int ret = i == 0
            ? iso_image_set_boot_image(image, path.constData(), type, catalogPath.toUtf8().constData(), &boot)
            : iso_image_add_boot_image(image, path.constData(), type, 0, &boot);
        if (ret < 0) {
            // The number is the entry's place among all of the disc's entries, so it matches the
            // numbers in the other notes.
            m_notes << note(QStringLiteral("boot entry %1 could not be kept: %2")
                                .arg(placed[i].first - m_entries.data() + 1)
                                .arg(DiscLibraries::isoErrorText(ret)));
            if (i == 0)
                return;
            continue;
        }
        setRecord(boot, entry);
    }
    if (m_catalogHidden != 0)
        iso_image_set_boot_catalog_hidden(image, m_catalogHidden);
    tree.touch();
}
