// kestrane-page-bench: the Data to ISO page of the real main window, offscreen, on trees it makes in a
// temporary folder. A 1 ms timer on the window's thread measures the longest stall of the event
// loop (how long the window could not react; goal 100 ms) while
//   - Load List reads a list of 100,000 files in 1,000 folders,
//   - the picker adds a folder of 100,000 files,
//   - one file of a folder of 50,000 files is removed, and one more while its size is computed,
// and the time from a one-file change until the root shows the exact new size (goal 1 s), at
// 100,000 files and in the folder of 50,000. Listing that folder is set against the bare engine.
//   kestrane-page-bench [FOLDERS]    (default 1000 folders of 100 files)
#include "BenchWindow.h"
#include "app/FileDialogs.h"
#include "app/KestraneApplication.h"
#include "compilation/CompilationPage.h"
#include "compilation/TFrmFilesSelect.h"
#include "engine/TDVDWriterPro2.h"
#include "mainwindow/MainFormSubsystems.h"
#include "mainwindow/TMainForm.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr int FilesPerFolder = 100;
constexpr int FlatFiles = 50000;
constexpr int Rounds = 5;

bool makeFiles(const QString &folder, int count, QStringList *lines = nullptr, const QString &dest = {})
{
    if (!QDir().mkpath(folder))
        return false;
    const QByteArray content(100, 'k');
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/file%1.txt").arg(i, 6, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return false;
        if (lines)
            lines->append(path + QLatin1Char('|') + dest);
    }
    return true;
}

double seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Measured
{
    double stallMs = 0;
    double seconds = 0; // from the start until `done` held
};

// Starts the work in a turn of the event loop of its own and runs the loop until `done` holds; the
// longest gap between the ticks of a 1 ms timer meanwhile is how long the window could not react.
Measured measure(const std::function<void()> &start, const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start();
    qint64 started = 0;
    bool begun = false;
    QTimer::singleShot(10, &ticker, [&] {
        started = clock.nsecsElapsed();
        start();
        begun = true;
    });
    // Sleeps between events as a window's loop does: a spinning loop would take a core from the work.
    while (!begun || !done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    Measured m;
    m.seconds = static_cast<double>(clock.nsecsElapsed() - started) / 1e9;
    // One more tick after the end, so that a stall in the last step counts.
    QElapsedTimer tail;
    tail.start();
    while (tail.elapsed() < 20)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    m.stallMs = static_cast<double>(longest) / 1e6;
    return m;
}

void printMeasured(const char *what, const Measured &m)
{
    std::printf("%-58s longest stall %6.1f ms (goal 100), done after %.2f s\n", what, m.stallMs, m.seconds);
}

QTreeWidgetItem *nodeAt(QTreeWidget *tree, const QString &path)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, CompilationPage::DestPathRole).toString() == path)
            return *it;
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    setvbuf(stdout, nullptr, _IONBF, 0);
    // The number of folders of 100 files may be given for a quicker run; the figures in the
    // reports are for the default.
    const int Folders = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int BigFiles = Folders * FilesPerFolder;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    std::printf("making %d files in %d folders and a folder of %d files under %s\n", BigFiles, Folders,
                FlatFiles, qPrintable(dir.path()));
    QStringList lines {QStringLiteral("filelist")};
    for (int f = 0; f < Folders; ++f) {
        const QString sub = QStringLiteral("d%1/e%2").arg(f / 100).arg(f);
        if (!makeFiles(dir.filePath(QStringLiteral("big/") + sub), FilesPerFolder, &lines,
                       QStringLiteral("\\big\\") + QString(sub).replace(QLatin1Char('/'), QLatin1Char('\\')) +
                           QLatin1Char('\\'))) {
            std::fprintf(stderr, "cannot make the source tree\n");
            return 1;
        }
    }
    if (!makeFiles(dir.filePath(QStringLiteral("flat")), FlatFiles)) {
        std::fprintf(stderr, "cannot make the flat folder\n");
        return 1;
    }
    const QString listPath = dir.filePath(QStringLiteral("big.mst"));
    {
        QFile list(listPath);
        if (!list.open(QIODevice::WriteOnly) ||
            list.write(lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n") < 0)
            return 1;
    }
    const QString single = dir.filePath(QStringLiteral("one/file000000.txt"));
    makeFiles(dir.filePath(QStringLiteral("one")), 1);

    KestraneApplication app(argc, argv);
    PrepareBenchApplication();

    TMainForm form;
    const SecondaryWindows windows = AdoptBenchWindows(form);
    form.show();
    form.actionList()->ActFILETOISO->trigger();
    CompilationPage *page = form.compilationPage();
    TDVDWriterPro2 *engine = form.engines().DVDWriterPro21;
    QTreeWidget *tree = form.compilationPage()->findChild<QTreeWidget *>(QStringLiteral("TsListDir"));
    QTreeWidget *list = form.compilationPage()->findChild<QTreeWidget *>(QStringLiteral("LsviewFile"));
    TFrmFilesSelect *picker = windows.FrmFilesSelect;
    // What the picker hands the page for a press of "Add", without waiting for the file-system model;
    // the tree's root is selected, so the picks go in at the top.
    const auto pick = [picker](const QString &path, const QString &name, bool folder) {
        Q_EMIT picker->addPressed({PickedItem {path, name, folder}});
    };
    const auto settled = [page] {
        return !page->isAdding() && !page->isSizePending() && !page->isListing();
    };
    // The exact size, asked of the engine on this thread once the page has settled.
    const auto sizeShownIsExact = [&] {
        const QString text = tree->topLevelItem(0)->text(0);
        const QString size = QString::number(
            static_cast<double>(std::llround(TDVDWriterPro2::BlocksToBytes(engine->ImageSizeBlocks(), 1))) /
                1048576.0,
            'f', 2);
        return text.contains(QLatin1Char('{') + size + QStringLiteral(" MB}"));
    };

    // Load List: reading the list and adding its 100,000 lines, then the refresh and the size.
    FileDialogSeam::setNextFileName(listPath);
    const Measured load = measure([&] { form.actionList()->ActLoadFileList->trigger(); }, settled);
    int nodes = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++nodes;
    printMeasured(
        qPrintable(QStringLiteral("Load List of %1 files in %2 folders:").arg(BigFiles).arg(Folders)), load);
    std::printf("  %d tree nodes; root: %s (exact: %s)\n", nodes, qPrintable(tree->topLevelItem(0)->text(0)),
                sizeShownIsExact() ? "yes" : "NO");

    // The picker's add of one folder of 100,000 files into an empty compilation.
    form.actionList()->ActFileClear->trigger();
    const Measured add =
        measure([&] { pick(dir.filePath(QStringLiteral("big")), QStringLiteral("big"), true); }, settled);
    printMeasured(qPrintable(QStringLiteral("adding a folder of %1 files through the picker:").arg(BigFiles)),
                  add);

    // One file more at 100,000 files: until the root shows the exact new size.
    const Measured oneMore = measure([&] { pick(single, QStringLiteral("one.txt"), false); }, settled);
    std::printf(
        "%-58s %.2f s (goal 1), longest stall %.1f ms, exact: %s\n",
        qPrintable(QStringLiteral("exact size shown after adding one file at %1 files:").arg(BigFiles)),
        oneMore.seconds, oneMore.stallMs, sizeShownIsExact() ? "yes" : "NO");

    // The folder of 50,000 files beside them.
    measure([&] { pick(dir.filePath(QStringLiteral("flat")), QStringLiteral("flat"), true); }, settled);

    // Listing that folder on the page against the bare engine enumeration of it.
    TDVDWriterPro2 bare(TDVDWriterPro2::Instance::DVDWriterPro21);
    bare.AddFolder(QStringLiteral("\\flat"), dir.filePath(QStringLiteral("flat")) + "/*.*");
    int seen = 0;
    QObject::connect(&bare, &TDVDWriterPro2::OnEnumISOItems, &bare, [&seen] { ++seen; });
    std::vector<double> bareTimes, listTimes;
    for (int round = 0; round < Rounds; ++round) {
        seen = 0;
        bareTimes.push_back(seconds([&] { bare.EnumItems(QStringLiteral("\\flat")); }));
        listTimes.push_back(seconds([&] { page->ShowFolderFiles(QStringLiteral("\\flat")); }));
    }
    std::printf("ShowFolderFiles of %d files: %.3f s, bare EnumItems %.3f s, ratio %.2f (goal <= 2)\n",
                FlatFiles, median(listTimes), median(bareTimes), median(listTimes) / median(bareTimes));

    // Removing one file of the 50,000: the removal, the refresh and the new size.
    tree->clearSelection();
    tree->setCurrentItem(nodeAt(tree, QStringLiteral("\\flat")));
    page->TsListDirClick();
    list->setCurrentItem(list->topLevelItem(FlatFiles / 2));
    page->LsviewFileClick();
    const Measured removal = measure([&] { page->RemoveSelectedItems(); }, settled);
    printMeasured("removing one file of a folder of 50,000 files:", removal);
    std::printf("%-58s %.2f s (goal 1), exact: %s; %d rows left\n",
                "exact size shown after that removal:", removal.seconds, sizeShownIsExact() ? "yes" : "NO",
                list->topLevelItemCount());

    // A second removal while the size of the first is still being computed: the window must not wait
    // for the computation (nor for the library it holds) before it can remove.
    // The folder is listed again after each removal: the second waits for those rows (at least 0.1 s).
    bool secondDone = false;
    bool sizeStillComputing = false;
    QTimer second;
    QElapsedTimer sinceFirst;
    QObject::connect(&second, &QTimer::timeout, list, [&] {
        if (sinceFirst.elapsed() < 100 || page->isListing())
            return;
        second.stop();
        sizeStillComputing = page->isSizeComputing();
        list->setCurrentItem(list->topLevelItem(FlatFiles / 4));
        page->LsviewFileClick();
        page->RemoveSelectedItems();
        secondDone = true;
    });
    const Measured during = measure(
        [&] {
            list->setCurrentItem(list->topLevelItem(FlatFiles / 3));
            page->LsviewFileClick();
            page->RemoveSelectedItems();
            sinceFirst.start();
            second.start(5);
        },
        [&] { return secondDone && settled(); });
    std::printf("  (the second removal came %s the size computation of the first)\n",
                sizeStillComputing ? "during" : "after");
    printMeasured("removing one more 0.1 s into the size computation:", during);
    std::printf("%-58s %.2f s (goal 1), exact: %s; %d rows left\n",
                "exact size shown after both removals:", during.seconds, sizeShownIsExact() ? "yes" : "NO",
                list->topLevelItemCount());

    // Where the engine's time goes: the size of that folder alone at each ISO level.
    for (int level = 1; level <= 3; ++level) {
        bare.setISOComplianceLevel(level);
        bare.RemoveItem(QStringLiteral("\\flat\\file0%1.txt").arg(10000 + level));
        std::printf("  bare engine, size of the 50,000-file folder at ISO level %d: %.3f s\n", level,
                    seconds([&] { bare.ImageSizeBlocks(); }));
    }
    return 0;
}
