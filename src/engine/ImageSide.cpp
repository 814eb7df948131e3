/*
 * Keeps one engine's image compilation as a libisofs tree and answers what the window asks of it:
 * adds, removals, listings, notes and the size the image would have. The tree is made on first use
 * by imageTree(), which also starts libisofs. Every method that reads or changes the tree holds
 * EngineLibraries::isoLock() while doing so. ImageSizeOf is the exception in part: it copies the
 * tree's shape under the lock, lays it out without the lock, and keeps the answer in a cache keyed
 * by the tree's generation. Adds clear m_addNotices first, so LastAddNotices only ever reports the
 * most recent add.
 */
#include "engine/ImageSide.h"

#include "base/KestraneError.h"
#include "engine/Libraries.h"
#include "engine/image/DiscImporter.h"
#include "engine/image/ImagePaths.h"
#include "engine/image/IsoChildren.h"
#include "engine/image/LocalSourceAdder.h"
#include "engine/image/SizeSnapshot.h"

#include <cstdint>
#include <libisofs/libisofs.h>

#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// An identifier cut to the bytes its volume descriptor field holds, at the end of a character as a
// reader sees it (a grapheme): libisofs would cut the bytes, and leave half a UTF-8 sequence or an
// accent without its letter at the end.
QString fitted(const QString &text, int bytes)
{
    // When the UTF-8 form already fits, the text is returned whole and no boundaries are searched.
    if (text.toUtf8().size() <= bytes)
        return text;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    // Walks the grapheme boundaries from the start and stops at the first prefix that no longer
    // fits. For example, "Café" in 4 bytes keeps "Caf": that is 3 bytes, while "Café" is 5. When
    // not even the first grapheme fits, kept stays 0 and the result is empty.
    while (graphemes.toNextBoundary() >= 0 && text.left(graphemes.position()).toUtf8().size() <= bytes)
        kept = graphemes.position();
    return text.left(kept);
}

// libisofs and UTF-8 names: set once, whatever locale the process started with.
void ensureImageLibrary()
{
    // Checked on every call, so that any path into the tree fails with a KestraneError when
    // libisofs cannot start.
    if (!EngineLibraries::ensureIsoInit())
        throw KestraneError(QStringLiteral("The image library could not be started."));
    // A function-local static is initialised once even when threads race, so the charset is set
    // only on the first call.
    static const bool charsetSet = [] {
        std::lock_guard lock(EngineLibraries::isoLock());
        iso_set_local_charset(const_cast<char *>("UTF-8"), 0);
        return true;
    }();
    (void)charsetSet;
}

QString lastComponentName(const QString &path)
{
    QString trimmed = path;
    // Trailing slashes are dropped so that "/home/a/docs//" yields "docs" rather than an empty
    // name. The size check keeps a lone "/".
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return QFileInfo(trimmed).fileName();
}

} // namespace

ImageSide::ImageSide(TDVDWriterPro2 &engine)
    : m_engine(engine)
{ }

ImageSide::~ImageSide()
{
    // The lock is only taken when there is a tree or a kept image to free.
    if (m_tree || m_kept.image) {
        std::lock_guard lock(EngineLibraries::isoLock());
        ImageTree::drop(m_kept);
        m_tree.reset();
    }
}

void ImageSide::refuseNullCharacter(const QString &path)
{
    // The message shows each null as the two characters "\0", so the path can still be printed
    // whole.
    if (path.contains(QChar(0)))
        throw KestraneError(QStringLiteral("The path \"%1\" holds a null character.")
                                .arg(QString(path).replace(QChar(0), QStringLiteral("\\0"))));
}

ImageTree &ImageSide::imageTree()
{
    ensureImageLibrary();
    // m_madeTree is published once the tree exists, so ImageGeneration can read the generation
    // without the lock.
    if (!m_tree) {
        m_tree = std::make_unique<ImageTree>();
        m_madeTree.store(m_tree.get());
    }
    return *m_tree;
}

WriteSettings ImageSide::writeSettings()
{
    WriteSettings s = sizeSettings(m_engine.ImageSizeOptions());
    // The fields' lengths in a primary volume descriptor.
    s.volumeId = fitted(TDVDWriterPro2::IdentifierText(volumeLabel()), 32);
    s.applicationId = fitted(TDVDWriterPro2::IdentifierText(m_engine.VolumeApplicationIdentifier()), 128);
    s.volumeSetId = fitted(TDVDWriterPro2::IdentifierText(m_engine.VolumeSetIdentifier()), 128);
    s.publisherId = fitted(TDVDWriterPro2::IdentifierText(m_engine.PublisherIdentifier()), 128);
    s.dataPreparerId = fitted(TDVDWriterPro2::IdentifierText(m_engine.DataPreparerIdentifier()), 128);
    s.systemId = fitted(TDVDWriterPro2::IdentifierText(m_engine.SystemIdentifier()), 32);
    return s;
}

QString ImageSide::volumeLabel()
{
    const std::optional<ImageTree::CopiedDisc> &disc = imageTree().copiedDisc();
    const CopyLabel rule = m_engine.CopiedDiscLabel();
    // A copied disc's own label is used only when it has one and the CopiedDiscLabel rule allows
    // it. Under DiscsWhenBootable, that also needs the copied disc to be bootable. In every other
    // case the engine's VolumeIdentifier is used.
    if (disc && !disc->volumeId.isEmpty() &&
        (rule == CopyLabel::Discs || (rule == CopyLabel::DiscsWhenBootable && disc->bootable)))
        return disc->volumeId;
    return m_engine.VolumeIdentifier();
}

WriteSettings ImageSide::sizeSettings(const TDVDWriterPro2::SizeOptions &options)
{
    WriteSettings s;
    s.joliet = options.joliet;
    s.versionNumbers = options.versionNumbers;
    // Out-of-range levels are pulled into range: 0 becomes 1 and 5 becomes 3.
    s.level = std::clamp(options.level, 1, 3);
    s.checksums = options.checksums;
    // Levels 1 and 2 cannot hold a file of 4 GiB: such an image is written at level 3.
    if (imageTree().hugeFileCount() > 0)
        s.level = 3;
    s.systemArea = imageTree().systemArea().data;
    s.systemAreaOptions = imageTree().systemArea().options;
    return s;
}

void ImageSide::ResetImage()
{
    std::lock_guard lock(EngineLibraries::isoLock());
    imageTree().reset();
}

void ImageSide::KeepImage()
{
    std::lock_guard lock(EngineLibraries::isoLock());
    ImageTree &tree = imageTree();
    ImageTree::drop(m_kept);
    m_kept = tree.keep();
}

bool ImageSide::RestoreKeptImage()
{
    std::lock_guard lock(EngineLibraries::isoLock());
    if (!m_kept.image)
        return false;
    imageTree().restore(m_kept);
    return true;
}

void ImageSide::DropKeptImage()
{
    std::lock_guard lock(EngineLibraries::isoLock());
    ImageTree::drop(m_kept);
}

void ImageSide::addFile(const QString &destPath, const QString &sourceFile, const ItemSink &sink)
{
    refuseNullCharacter(destPath);
    refuseNullCharacter(sourceFile);
    std::lock_guard lock(EngineLibraries::isoLock());
    ImageTree &tree = imageTree();
    // Cleared before the add, so notices from an earlier add never show up for this one.
    m_addNotices.clear();
    QStringList dest = ImagePaths::splitDest(destPath);
    // With no destination given, the source's last name component, made into an image name,
    // becomes an item at the root.
    if (dest.isEmpty())
        dest << ImagePaths::imageName(lastComponentName(sourceFile));
    LocalSourceAdder(tree, m_control, sink, &m_addNotices).addEntry(dest, sourceFile);
}

void ImageSide::addFolder(const QString &destPath, const QString &source, const ItemSink &sink)
{
    refuseNullCharacter(destPath);
    refuseNullCharacter(source);
    std::lock_guard lock(EngineLibraries::isoLock());
    ImageTree &tree = imageTree();
    m_addNotices.clear();
    const ImagePaths::Source parsed = ImagePaths::parseSource(source);
    QStringList dest = ImagePaths::splitDest(destPath);
    switch (parsed.kind) {
    case ImagePaths::Source::Kind::DriveContent: {
        // A damaged disc can take long to read: the job's cancel must reach the reading too.
        {
            std::lock_guard guard(m_writeMutex);
            // The control is reset before m_importing is set. A cancel left over from an earlier
            // job therefore cannot stop this import, and CancelImageWrite reaches it from the
            // moment the flag is up.
            m_control->reset();
            m_importing = true;
        }
        // Clears m_importing when the case leaves, including when importDisc throws. This stops a
        // later CancelImageWrite from flagging a job that no longer runs.
        struct ImportEnd
        {
            ImageSide &side;
            ~ImportEnd()
            {
                std::lock_guard guard(side.m_writeMutex);
                side.m_importing = false;
            }
        } end {*this};
        DiscImporter::importDisc(tree, dest, parsed.driveLetter, sink, m_control);
        return;
    }
    case ImagePaths::Source::Kind::FolderContent:
        LocalSourceAdder(tree, m_control, sink, &m_addNotices).addFolderContent(dest, parsed.path);
        return;
    case ImagePaths::Source::Kind::Entry:
        // A destination folder ("\Docs\", the list-file form) takes the entry under its own name.
        if (dest.isEmpty() || ImagePaths::destNamesFolder(destPath))
            dest << ImagePaths::imageName(lastComponentName(parsed.path));
        LocalSourceAdder(tree, m_control, sink, &m_addNotices).addEntry(dest, parsed.path);
        return;
    }
}

QStringList ImageSide::LastAddNotices() const
{
    std::lock_guard lock(EngineLibraries::isoLock());
    return m_addNotices;
}

bool ImageSide::RemoveItem(const QString &destPath)
{
    std::lock_guard lock(EngineLibraries::isoLock());
    // Returns whatever ImageTree::remove reports for the split path.
    return imageTree().remove(ImagePaths::splitDest(destPath));
}

bool ImageSide::ImageHasItems()
{
    std::lock_guard lock(EngineLibraries::isoLock());
    IsoDir *root = iso_image_get_root(imageTree().image());
    // Only the root's direct children are counted, so an image holding just an empty folder still
    // counts as having items.
    return iso_dir_get_children_count(root) > 0;
}

std::vector<ImageItem> ImageSide::ListItems(const QString &destPath)
{
    std::vector<ImageItem> items;
    std::lock_guard lock(EngineLibraries::isoLock());
    const QStringList dest = ImagePaths::splitDest(destPath);
    IsoNode *node = imageTree().find(dest);
    // A missing path and a path that is not a folder both raise KestraneError with different
    // messages, so callers can tell the two apart.
    if (!node)
        throw KestraneError(QStringLiteral("%1 is not in the image.").arg(destPath));
    if (iso_node_get_type(node) != LIBISO_DIR)
        throw KestraneError(QStringLiteral("%1 is not a folder.").arg(destPath));
    const QString parentDest = ImagePaths::joinDest(dest);
    std::vector<IsoNode *> children;
    if (!isoChildren(reinterpret_cast<IsoDir *>(node), children))
        throw KestraneError(QStringLiteral("%1 could not be listed.").arg(destPath));
    items.reserve(children.size());
    for (IsoNode *child : children)
        items.push_back(ImageTree::describe(child, parentDest));
    return items;
}

TDVDWriterPro2::ImageSize ImageSide::ImageSizeOf(const TDVDWriterPro2::SizeOptions &options)
{
    TDVDWriterPro2::ImageSize answer;
    WriteSettings settings;
    std::optional<SizeSnapshot> snapshot;
    SizeCache &cache = m_sizeCache;
    {
        std::lock_guard lock(EngineLibraries::isoLock());
        ImageTree &tree = imageTree();
        answer.generation = tree.generation();
        answer.hasItems = iso_dir_get_children_count(tree.root()) > 0;
        settings = sizeSettings(options);
        // The cached size is reused only while the tree is unchanged (same generation) and the
        // settings lay out the same way.
        if (cache.valid && cache.generation == answer.generation && cache.settings.sameLayout(settings)) {
            answer.blocks = cache.blocks;
            return answer;
        }
        // The lock for a copy of the tree's shape only, not for the layout, so that the window can
        // change the compilation meanwhile. What the copy cannot hold is laid out here as it is.
        snapshot = SizeSnapshot::take(tree.root());
        if (!snapshot->complete()) {
            // When the shape copy is incomplete, the real tree is laid out under the lock instead,
            // and the snapshot is dropped so it is not laid out a second time.
            answer.blocks = ImageWriter::sizeBlocks(tree.image(), settings);
            snapshot.reset();
        }
    }
    if (snapshot)
        answer.blocks = snapshot->sizeBlocks(settings);
    std::lock_guard lock(EngineLibraries::isoLock());
    // Two sizes may be computed at once; the older tree's must not replace the newer one's.
    if (cache.valid && cache.generation > answer.generation)
        return answer;
    cache.blocks = answer.blocks;
    cache.generation = answer.generation;
    cache.settings = settings;
    cache.valid = true;
    return answer;
}

uint64_t ImageSide::ImageGeneration() const
{
    const ImageTree *tree = m_madeTree.load();
    // Returns 0 until the tree has been made.
    return tree ? tree->generation() : 0;
}

QStringList ImageSide::ImageNotes()
{
    std::lock_guard lock(EngineLibraries::isoLock());
    return imageTree().notes();
}
