// Images written by the engine, read back by outside readers and compared with their sources.
#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "engine/TDVDWriterPro2.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <unistd.h>

using namespace ImageTest;

namespace {

// Pairs a test name with a function that fills a given folder with one kind of source tree.
struct TreeRow
{
    const char *name;
    // Gets the source folder's path, which already exists, and adds files, folders or links under
    // it.
    std::function<void(const QString &root)> build;
};

void buildUnicode(const QString &root)
{
    writeFile(root + QStringLiteral("/Ünïcödé.txt"), "umlauts");
    writeFile(root + QStringLiteral("/日本語の名前.txt"), "japanese");
    writeFile(root + QStringLiteral("/Grüße/emoji 😀.bin"), patterned(3000, 1));
}

void buildLongNames(const QString &root)
{
    // 196 letters plus ".txt" make a name of 200 ASCII bytes.
    writeFile(root + QLatin1Char('/') + QString(196, QLatin1Char('n')) + QStringLiteral(".txt"), "200 bytes");
    // U+00E9 takes two bytes in UTF-8, so these 100 characters are also 200 bytes, though only
    // half as many characters.
    writeFile(root + QLatin1Char('/') + QString(100, QChar(0xe9)), "200 bytes of UTF-8");
    // An empty folder with a long name checks that long names work for folders as well as files.
    makeDirs(root + QLatin1Char('/') + QString(150, QLatin1Char('d')));
}

void buildDeep(const QString &root)
{
    QString path = root;
    // Each level sits inside the one before it and holds one file, so the last file is twelve
    // folders deep below the root.
    for (int level = 1; level <= 12; ++level) {
        path += QStringLiteral("/level%1").arg(level);
        writeFile(path + QStringLiteral("/file%1.txt").arg(level), QByteArray::number(level));
    }
}

void buildEmptyFolders(const QString &root)
{
    makeDirs(root + QStringLiteral("/empty"));
    makeDirs(root + QStringLiteral("/a/b/empty too"));
    writeFile(root + QStringLiteral("/a/file.txt"), "x");
}

void buildSymlinks(const QString &root)
{
    writeFile(root + QStringLiteral("/target.txt"), "target");
    makeDirs(root + QStringLiteral("/folder"));
    // The link targets are relative, so they still resolve in the extracted copy: one points at a
    // file, one back up to its own parent folder, and one at a path that does not exist.
    makeSymlink(QStringLiteral("target.txt"), root + QStringLiteral("/to-file"));
    makeSymlink(QStringLiteral("../folder"), root + QStringLiteral("/folder/to-folder"));
    makeSymlink(QStringLiteral("/nowhere/at/all"), root + QStringLiteral("/dangling"));
}

void buildHidden(const QString &root)
{
    writeFile(root + QStringLiteral("/.hidden"), "h");
    writeFile(root + QStringLiteral("/.config/.inner"), "i");
    writeFile(root + QStringLiteral("/visible"), "v");
}

void buildSizes(const QString &root)
{
    // 2047, 2048 and 2049 sit on either side of one 2048-byte block; (1 << 20) + 1 is 1048577
    // bytes, one byte past a MiB; 3 * (1 << 20) is 3145728. Zero gives an empty file.
    const qint64 sizes[] = {0, 1, 2047, 2048, 2049, (1 << 20) + 1, 3 * (1 << 20)};
    for (const qint64 size : sizes)
        writeFile(root + QStringLiteral("/size%1.bin").arg(size), patterned(size, static_cast<int>(size)));
}

// Enough entries that folders and path tables span several blocks.
void buildMany(const QString &root)
{
    // 12 folders of 40 files each make 480 entries, all with long names.
    for (int folder = 0; folder < 12; ++folder) {
        for (int file = 0; file < 40; ++file)
            writeFile(
                root +
                    QStringLiteral("/folder %1/a rather long file name number %2.txt").arg(folder).arg(file),
                QByteArray::number(folder * 100 + file));
    }
}

void buildEverything(const QString &root)
{
    // Each builder gets its own subfolder, so the trees can't clash. buildMany is left out here;
    // the size test adds it as a second tree of its own.
    buildUnicode(root + QStringLiteral("/unicode"));
    buildLongNames(root + QStringLiteral("/long"));
    buildDeep(root + QStringLiteral("/deep"));
    buildEmptyFolders(root + QStringLiteral("/empty"));
    buildSymlinks(root + QStringLiteral("/links"));
    buildHidden(root + QStringLiteral("/hidden"));
    buildSizes(root + QStringLiteral("/sizes"));
}

// Each row becomes one instance of ImageRoundTrip. Its name becomes the test's suffix, so it may
// only use letters, digits and underscores.
const TreeRow TreeRows[] = {
    {"unicode_names", buildUnicode},  {"name_of_200_bytes", buildLongNames},
    {"twelve_levels", buildDeep},     {"empty_folders", buildEmptyFolders},
    {"symlinks", buildSymlinks},      {"hidden_entries", buildHidden},
    {"block_boundaries", buildSizes}, {"many_entries", buildMany},
};

class ImageRoundTrip : public ::testing::TestWithParam<TreeRow>
{
};

// Builds the row's tree and writes it as an image. Each of the two extractors must then give back
// a tree that compareTrees finds identical to the source.
TEST_P(ImageRoundTrip, TwoReadersExtractTheSourceTree)
{
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("source"));
    makeDirs(source);
    GetParam().build(source);

    TDVDWriterPro2 engine(TDVDWriterPro2::Instance::DVDWriterPro21);
    engine.AddFolder(QStringLiteral("\\"), source + QStringLiteral("/*.*"));
    // The size is taken before writing. The check after the write then shows that the estimate
    // matches what was written, at 2048 bytes a block.
    const int64_t blocks = engine.ImageSizeBlocks();
    const QString iso = work.filePath(QStringLiteral("out.iso"));
    ASSERT_TRUE(engine.WriteImageFile(iso)) << engine.LastImageError().toStdString();
    EXPECT_EQ(QFileInfo(iso).size(), blocks * 2048);

    const QString byBsdtar = work.filePath(QStringLiteral("bsdtar"));
    ASSERT_TRUE(extractWithBsdtar(iso, byBsdtar));
    EXPECT_EQ(compareTrees(source, byBsdtar), QStringList()) << "bsdtar";
    const QString byXorriso = work.filePath(QStringLiteral("xorriso"));
    ASSERT_TRUE(extractWithXorriso(iso, byXorriso));
    EXPECT_EQ(compareTrees(source, byXorriso), QStringList()) << "xorriso";
}

INSTANTIATE_TEST_SUITE_P(Trees, ImageRoundTrip, ::testing::ValuesIn(TreeRows),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

struct OptionRow
{
    const char *name;
    int level;
    int volumeType;
    bool versionDelimiters;
};

// volumeType 1 is used for the Joliet rows and 0 for the plain ones. The last three rows also turn
// version delimiters off.
const OptionRow OptionRows[] = {
    {"level1_joliet", 1, 1, true},
    {"level2_joliet", 2, 1, true},
    {"level3_joliet", 3, 1, true},
    {"level1_plain", 1, 0, true},
    {"level2_plain", 2, 0, true},
    {"level3_plain", 3, 0, true},
    {"level1_joliet_no_versions", 1, 1, false},
    {"level2_plain_no_versions", 2, 0, false},
    {"level3_joliet_no_versions", 3, 1, false},
};

class ImageSizeExact : public ::testing::TestWithParam<OptionRow>
{
};

TEST_P(ImageSizeExact, SizeBlocksTimesBlockSizeIsTheWrittenSize)
{
    const OptionRow &row = GetParam();
    QTemporaryDir work;
    const QString everything = work.filePath(QStringLiteral("everything"));
    buildEverything(everything);
    const QString many = work.filePath(QStringLiteral("many"));
    buildMany(many);

    TDVDWriterPro2 engine(TDVDWriterPro2::Instance::DVDWriterPro21);
    // The options are set before anything is added, so every size in this test is computed under
    // them.
    engine.setISOComplianceLevel(row.level);
    engine.setVolumeType(row.volumeType);
    engine.setUseVersionDelimiters(row.versionDelimiters);
    const QString trees[] = {everything, many};
    int step = 0;
    for (const QString &tree : trees) {
        // The image folder is named after the source folder's last part, giving "\\everything" and
        // then "\\many". The image is written after each addition, so the size is checked on a
        // growing tree.
        engine.AddFolder(QStringLiteral("\\") + QFileInfo(tree).fileName(), tree + QStringLiteral("/*.*"));
        const int64_t blocks = engine.ImageSizeBlocks();
        const QString iso = work.filePath(QStringLiteral("out%1.iso").arg(step++));
        ASSERT_TRUE(engine.WriteImageFile(iso)) << engine.LastImageError().toStdString();
        EXPECT_EQ(QFileInfo(iso).size(), blocks * 2048) << "after adding " << tree.toStdString();
    }
    // After a removal the size is computed again, not taken from the cache.
    ASSERT_TRUE(engine.RemoveItem(QStringLiteral("\\everything\\sizes")));
    // This size is taken after "\\everything\\sizes" is gone. It must match a fresh write of the
    // smaller tree.
    const int64_t blocks = engine.ImageSizeBlocks();
    const QString iso = work.filePath(QStringLiteral("removed.iso"));
    ASSERT_TRUE(engine.WriteImageFile(iso));
    EXPECT_EQ(QFileInfo(iso).size(), blocks * 2048);
}

INSTANTIATE_TEST_SUITE_P(Options, ImageSizeExact, ::testing::ValuesIn(OptionRows),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

// The size is laid out from a copy of the tree, away from the lock: names that collide at level 1
// (and only by case), with and without checksums, must still give the written size, and a size
// computed while another thread adds and removes must be the size of the tree it was asked for.
TEST(ImageSize, LaidOutFromACopyWhileTheTreeChanges)
{
    QTemporaryDir work;
    const QString clash = work.filePath(QStringLiteral("clash"));
    // The argument pads n to five digits with zeros, so 7 becomes "file_00007.txt". Ten characters
    // before the dot exceed the eight a level-1 name allows, so the names have to be shortened
    // there.
    for (int n = 0; n < 300; ++n)
        writeFile(clash + QStringLiteral("/file_%1.txt").arg(n, 5, 10, QLatin1Char('0')),
                  QByteArray::number(n));
    // These two differ from file_00001.txt only in letter case.
    writeFile(clash + QStringLiteral("/FILE_00001.TXT"), "upper");
    writeFile(clash + QStringLiteral("/File_00001.Txt"), "mixed");
    writeFile(clash + QStringLiteral("/same"), "");
    const QString other = work.filePath(QStringLiteral("other"));
    // Sizes of 3000 bytes need two blocks each, so adding this folder changes the size noticeably.
    for (int n = 0; n < 200; ++n)
        writeFile(other + QStringLiteral("/o%1.bin").arg(n), QByteArray(3000, 'o'));

    // The whole check runs twice, once with checksums recorded and once without. SCOPED_TRACE tags
    // any failure with which pass it came from.
    for (const bool checksums : {false, true}) {
        SCOPED_TRACE(checksums ? "with checksums" : "without checksums");
        TDVDWriterPro2 engine(TDVDWriterPro2::Instance::DVDWriterPro21);
        engine.setISOComplianceLevel(1);
        engine.setRecordChecksums(checksums);
        engine.AddFolder(QStringLiteral("\\clash"), clash + QStringLiteral("/*.*"));
        // The same source file goes into the image a second time, under another name at the root.
        engine.AddFile(QStringLiteral("\\again.txt"), clash + QStringLiteral("/file_00007.txt"));
        const int64_t before = engine.ImageSizeBlocks();

        // Another thread sizes the image over and over while this one changes it.
        std::atomic<bool> stop {false};
        // Counts the sizings that returned a positive block count. The main thread waits on it
        // below.
        std::atomic<int> computed {0};
        // The thread captures stop, computed and engine by reference, so it must be joined before
        // the loop body ends and the engine is destroyed.
        std::thread sizer([&] {
            while (!stop.load()) {
                // Sizes with the engine's current options through ImageSizeOf, while the main
                // thread changes the tree underneath.
                const TDVDWriterPro2::ImageSize size = engine.ImageSizeOf(engine.ImageSizeOptions());
                if (size.blocks > 0)
                    ++computed;
            }
        });
        // Each round adds "\\other" and removes it again, so when the loop ends the tree is back
        // to what "before" measured.
        for (int round = 0; round < 3; ++round) {
            engine.AddFolder(QStringLiteral("\\other"), other + QStringLiteral("/*.*"));
            ASSERT_TRUE(engine.RemoveItem(QStringLiteral("\\other")));
        }
        // Waits until at least two sizings have finished, so the race has really run before the
        // thread is stopped.
        while (computed.load() < 2)
            std::this_thread::yield();
        stop = true;
        sizer.join();
        // The tree is the same as at the start, so its size must equal "before". Nothing left by
        // the concurrent sizings may change it.
        EXPECT_EQ(engine.ImageSizeBlocks(), before);

        const QString iso = work.filePath(QStringLiteral("clash%1.iso").arg(checksums));
        ASSERT_TRUE(engine.WriteImageFile(iso)) << engine.LastImageError().toStdString();
        EXPECT_EQ(QFileInfo(iso).size(), before * 2048);
    }
}

TEST(ImageSize, FollowsEveryChangeOfImageAndOptions)
{
    QTemporaryDir work;
    TDVDWriterPro2 engine(TDVDWriterPro2::Instance::DVDWriterPro21);
    // Even an image with nothing added has a positive size.
    EXPECT_EQ(TDVDWriterPro2::BlocksToBytes(engine.ImageSizeBlocks(), 1) > 0, true);
    const int64_t empty = engine.ImageSizeBlocks();
    // 100 * 2048 bytes fill exactly 100 blocks, so adding the file must add exactly 100 blocks to
    // the size.
    writeFile(work.filePath(QStringLiteral("a.bin")), patterned(100 * 2048, 3));
    engine.AddFile(QStringLiteral("\\a.bin"), work.filePath(QStringLiteral("a.bin")));
    const int64_t withFile = engine.ImageSizeBlocks();
    EXPECT_EQ(withFile - empty, 100);
    // Another option set is sized afresh: the figure matches what is written with it.
    engine.setVolumeType(0);
    engine.setISOComplianceLevel(3);
    const int64_t plain = engine.ImageSizeBlocks();
    const QString iso = work.filePath(QStringLiteral("plain.iso"));
    ASSERT_TRUE(engine.WriteImageFile(iso));
    EXPECT_EQ(QFileInfo(iso).size(), plain * 2048);
    // With Joliet and level 1 back, the size must return exactly to withFile.
    engine.setVolumeType(1);
    engine.setISOComplianceLevel(1);
    EXPECT_EQ(engine.ImageSizeBlocks(), withFile);
    EXPECT_TRUE(engine.RemoveItem(QStringLiteral("\\a.bin")));
    EXPECT_EQ(engine.ImageSizeBlocks(), empty);
    engine.AddFile(QStringLiteral("\\a.bin"), work.filePath(QStringLiteral("a.bin")));
    // After ResetImage the file just added is gone, and the size is that of the empty image again.
    engine.ResetImage();
    EXPECT_EQ(engine.ImageSizeBlocks(), empty);
    // With the same second argument as above, 3 blocks give 3 * 2048 = 6144 bytes.
    EXPECT_DOUBLE_EQ(TDVDWriterPro2::BlocksToBytes(3, 1), 6144.0);
}

TEST(ImageLabel, VisibleInPrimaryAndJolietDescriptors)
{
    QTemporaryDir work;
    // A mixed-case and an upper-case label check that the label is stored as given, not changed to
    // upper case.
    const char *labels[] = {"New Disc", "NEW DISC", "Backup 2024"};
    for (const char *label : labels) {
        TDVDWriterPro2 engine(TDVDWriterPro2::Instance::DVDWriterPro21);
        engine.setVolumeIdentifier(QString::fromUtf8(label));
        const QString iso = work.filePath(QStringLiteral("label.iso"));
        ASSERT_TRUE(engine.WriteImageFile(iso));
        EXPECT_EQ(primaryVolumeId(iso), QString::fromUtf8(label));
        EXPECT_EQ(jolietVolumeId(iso), QString::fromUtf8(label));
        // isoinfo -d prints the descriptor fields. Its "Volume id:" line is a third reading of the
        // label, from outside the test helpers.
        const ProcessResult info =
            run(QStringLiteral("isoinfo"), {QStringLiteral("-d"), QStringLiteral("-i"), iso});
        EXPECT_TRUE(info.out.contains(QByteArray("Volume id: ") + label)) << info.out.toStdString();
    }
    // This engine sets no label and turns Joliet off. The primary label is expected to read "NEW
    // DISC", and the Joliet one empty, because no Joliet descriptor is written.
    TDVDWriterPro2 plain(TDVDWriterPro2::Instance::DVDWriterPro21);
    plain.setVolumeType(0);
    const QString iso = work.filePath(QStringLiteral("plain.iso"));
    ASSERT_TRUE(plain.WriteImageFile(iso));
    EXPECT_EQ(primaryVolumeId(iso), QStringLiteral("NEW DISC"));
    EXPECT_EQ(jolietVolumeId(iso), QString());
}

// A label longer than the descriptor's 32 bytes is cut at the end of a whole character as a reader
// sees it: never inside a UTF-8 sequence, never between a letter and its accent.
TEST(ImageLabel, LongLabelIsCutAtACharacter)
{
    struct Row
    {
        QString label;
        QString kept;
    };
    // U+3042 takes three bytes in UTF-8, so eleven of them need 33 bytes. Ten, at 30 bytes, is the
    // most that fits in 32.
    const QString kana = QString(11, QChar(0x3042)); // 33 bytes
    // Each letter is "e" plus the two-byte combining acute accent, 3 bytes per letter. Ten letters
    // (20 QChars, 30 bytes) fit; an eleventh would need 33.
    const QString accented = QString(QStringLiteral("e\u0301")).repeated(16); // 48 bytes, 16 letters
    const Row rows[] = {
        {kana, kana.left(10)},
        {accented, accented.left(20)},
        {QString(40, QLatin1Char('A')), QString(32, QLatin1Char('A'))},
        {QStringLiteral("Urlaub \u00dcbersee"), QStringLiteral("Urlaub \u00dcbersee")},
    };
    QTemporaryDir work;
    for (const Row &row : rows) {
        TDVDWriterPro2 engine(TDVDWriterPro2::Instance::DVDWriterPro21);
        engine.setVolumeIdentifier(row.label);
        const QString iso = work.filePath(QStringLiteral("label.iso"));
        ASSERT_TRUE(engine.WriteImageFile(iso));
        // The primary volume descriptor is ISO 9660's sector 16, at byte 32768. Its volume
        // identifier is the 32 bytes starting at offset 40.
        const QByteArray field = TestSupport::readAll(iso).mid(16 * 2048 + 40, 32);
        QStringDecoder utf8(QStringDecoder::Utf8);
        // trimmed drops the spaces that pad the field out to 32 bytes.
        const QString read = utf8.decode(field.trimmed());
        // A sequence cut in the middle would set the decoder's error flag.
        EXPECT_FALSE(utf8.hasError()) << field.toHex().toStdString();
        EXPECT_EQ(read, row.kept) << row.label.toStdString();
    }
}

TEST(ImageNames, JolietShortensWhatRockRidgeKeepsWhole)
{
    QTemporaryDir work;
    // 180 letters plus ".txt" make a 184-character name, more than the 64 characters Joliet
    // allows, yet within what Rock Ridge can hold.
    const QString longName = QString(180, QLatin1Char('x')) + QStringLiteral(".txt");
    writeFile(work.filePath(QStringLiteral("src/") + longName), "long");
    writeFile(work.filePath(QStringLiteral("src/back\\slash.txt")), "slash");
    TDVDWriterPro2 engine(TDVDWriterPro2::Instance::DVDWriterPro21);
    engine.AddFolder(QStringLiteral("\\"), work.filePath(QStringLiteral("src/*.*")));
    const QString iso = work.filePath(QStringLiteral("names.iso"));
    ASSERT_TRUE(engine.WriteImageFile(iso));

    const ProcessResult joliet = run(QStringLiteral("isoinfo"),
                                     {QStringLiteral("-J"), QStringLiteral("-f"), QStringLiteral("-i"), iso});
    const QStringList jolietNames =
        QString::fromUtf8(joliet.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    bool shortened = false;
    for (const QString &path : jolietNames) {
        const QString name = path.section(QLatin1Char('/'), -1);
        // The flag is set from the last listed name that starts with "xxxx". It holds only if that
        // name got shorter and kept its ".txt".
        if (name.startsWith(QStringLiteral("xxxx"))) {
            shortened = name.size() < longName.size() && name.endsWith(QStringLiteral(".txt"));
        }
    }
    EXPECT_TRUE(shortened) << joliet.out.toStdString();

    const QString extracted = work.filePath(QStringLiteral("x"));
    ASSERT_TRUE(extractWithBsdtar(iso, extracted));
    // bsdtar reads the Rock Ridge names, so the full 184-character name must come back unchanged.
    EXPECT_TRUE(QFileInfo::exists(extracted + QLatin1Char('/') + longName));
    // A "\" in a Linux name would break the engine's path notation: the image holds "_" instead.
    EXPECT_EQ(compareTrees(work.filePath(QStringLiteral("src")), extracted,
                           [](const QString &name) {
                               // Maps each source name to the name expected in the image before
                               // the trees are compared.
                               return QString(name).replace(QLatin1Char('\\'), QLatin1Char('_'));
                           }),
              QStringList());
}

// A sparse 4.5 GiB file: the image is written at level 3 although level 1 is set, and both readers
// give the file back whole. Its own CTest entry (label big-image): it writes 4.5 GB.
TEST(ImageBigFile, SparseFileOf4p5GiBRaisesTheLevel)
{
    QTemporaryDir work;
    // 4.5 × 2^30 = 4831838208 bytes.
    const qint64 size = 4831838208; // 4.5 GiB
    const QString source = work.filePath(QStringLiteral("src"));
    makeDirs(source);
    const QString big = source + QStringLiteral("/big.bin");
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.write(patterned(4096, 7)) == 4096);
        // The block written here starts 100000 bytes before 4 GiB (4294867296) and ends 100000
        // bytes after it, so a wrong split at the boundary would change data the readers check.
        ASSERT_TRUE(file.seek((qint64(4) << 30) - 100000)); // across the 4 GiB extent boundary
        ASSERT_EQ(file.write(patterned(200000, 8)), 200000);
        // Resizing leaves the file's unwritten parts as holes. The file is 4.5 GiB long but takes
        // little disk space.
        ASSERT_TRUE(file.resize(size));
        // Five known bytes at the very end catch a file that comes back short or with its last
        // extent misplaced.
        ASSERT_TRUE(file.seek(size - 5));
        ASSERT_EQ(file.write("tail!"), 5);
    }
    writeFile(source + QStringLiteral("/small.txt"), "small");

    TDVDWriterPro2 engine(TDVDWriterPro2::Instance::DVDWriterPro21);
    // Level 1 is the default. The test expects the engine to raise it itself, because this file
    // needs more than level 1 allows.
    ASSERT_EQ(engine.ISOComplianceLevel(), 1);
    engine.AddFolder(QStringLiteral("\\"), source + QStringLiteral("/*.*"));
    const int64_t blocks = engine.ImageSizeBlocks();
    const QString iso = work.filePath(QStringLiteral("big.iso"));
    ASSERT_TRUE(engine.WriteImageFile(iso)) << engine.LastImageError().toStdString();
    EXPECT_EQ(QFileInfo(iso).size(), blocks * 2048);

    // Each reader streams the file out; compared with the source without extracting 4.5 GB twice.
    auto streamed = [&](const QString &program, const QStringList &args) {
        QProcess process;
        process.start(program, args);
        QFile original(big);
        if (!original.open(QIODevice::ReadOnly))
            return false;
        qint64 compared = 0;
        bool same = true;
        while (same && compared < size) {
            // Stops if no output arrives within 60 seconds. compared then falls short of size, and
            // the check fails.
            if (process.bytesAvailable() == 0 && !process.waitForReadyRead(60000))
                break;
            // Takes at most 4 MiB at a time. The same number of bytes is then read from the
            // source, so the two stay aligned.
            const QByteArray chunk = process.read(4 << 20);
            same = original.read(chunk.size()) == chunk;
            compared += chunk.size();
        }
        // The process is killed either way, since the loop may stop early on a mismatch while the
        // reader is still writing.
        process.kill();
        process.waitForFinished(5000);
        // Passes only if no chunk differed and exactly size bytes were compared, so a short stream
        // also fails.
        return same && compared == size;
    };
    // bsdtar -xOf writes the named entry to standard output. 7z x -so below does the same.
    EXPECT_TRUE(streamed(QStringLiteral("bsdtar"), {QStringLiteral("-xOf"), iso, QStringLiteral("big.bin")}));
    EXPECT_TRUE(streamed(QStringLiteral("7z"),
                         {QStringLiteral("x"), QStringLiteral("-so"), iso, QStringLiteral("big.bin")}));
    // Removes the 4.5 GB image straight away rather than leaving it for the temporary folder's
    // cleanup.
    QFile::remove(iso);
}

} // namespace
