/*
 * Builds a window holding a compilation page on a real engine and a file picker, then offers
 * helpers to make source files, wait for the page's background work, read its folder tree and file
 * list, and drive them with mouse and key events. SetUp sets the program folder, an English locale
 * and the message-box and file-dialog seams before any widget exists. It then finds the page's
 * child controls by object name and enters the file-to-ISO page only once the window is exposed.
 * TearDown destroys the page, the engine and the window in that order. Most readers call settle
 * first, so they see the page after its adding, sizing and listing are done.
 */
#include "CompilationFixture.h"

#include "TestSupport.h"
#include "app/FileDialogs.h"
#include "app/GlobalSettings.h"
#include "app/MessageBox.h"
#include "compilation/TFrmSetVolume.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using TestSupport::control;

void CompilationFixture::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    Globals().ExeFolder = QStringLiteral(KESTRANE_PROGRAM_DIR "/");
    // A fixed US English locale, so sizes are formatted with a dot, as in "0.00 KB", whatever the
    // machine's own locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Draining the seams drops anything earlier tests left, so each test sees only its own boxes
    // and dialogs.
    MessageBoxSeam::takeShown();
    FileDialogSeam::enable();
    FileDialogSeam::takeAsked();

    m_window = std::make_unique<QWidget>();
    m_window->resize(640, 360);
    // The picker is owned by the window as its parent, not by a smart pointer, and goes with it.
    m_picker = new TFrmFilesSelect(m_window.get());
    m_engine = std::make_unique<TDVDWriterPro2>(TDVDWriterPro2::Instance::DVDWriterPro21);
    // The page holds the engine by reference, which is why TearDown resets the page before the
    // engine.
    m_page = std::make_unique<CompilationPage>(*m_engine, m_window.get());
    (new QHBoxLayout(m_window.get()))->addWidget(m_page.get());
    m_page->setPicker(m_picker);
    m_splitter = control<QSplitter>(m_page.get(), "Splitter1");
    m_tree = control<QTreeWidget>(m_page.get(), "TsListDir");
    m_list = control<QTreeWidget>(m_page.get(), "LsviewFile");
    m_menu = control<QMenu>(m_page.get(), "PopupMenu1");
    m_changeVolume = control<QAction>(m_page.get(), "ChangeVolume1");
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get(), 5000));
    m_page->EnterFileToIsoPage();
}

void CompilationFixture::TearDown()
{
    // The page goes first because it refers to the engine; the window goes last, taking the picker
    // with it.
    m_page.reset();
    m_engine.reset();
    m_window.reset();
    FileDialogSeam::disable();
    QLocale::setDefault(QLocale::system());
}

QString CompilationFixture::src(const QString &relative) const
{
    return m_dir.filePath(QStringLiteral("src/") + relative);
}

// Creates the parent folders, writes at most 16 bytes of 'k', then resizes. For example, size 3
// writes "kkk", and size 5 GiB writes 16 bytes and extends the file to 5 GiB.
QString CompilationFixture::makeFile(const QString &relative, qint64 size)
{
    const QString path = src(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // Sparse beyond a few bytes: a multi-gigabyte file costs nothing.
    file.write(QByteArray(qMin<qint64>(size, 16), 'k'));
    EXPECT_TRUE(file.resize(size));
    return path;
}

QString CompilationFixture::makeDir(const QString &relative)
{
    const QString path = src(relative);
    QDir().mkpath(path);
    return path;
}

QTreeWidgetItem *CompilationFixture::root() const
{
    settle();
    return m_tree->topLevelItem(0);
}

// Waits up to 60 seconds until the page is neither adding, sizing nor listing. A timeout is
// recorded as a failure, but the test goes on.
void CompilationFixture::settle() const
{
    EXPECT_TRUE(TestSupport::waitFor(
        [this] { return !m_page->isAdding() && !m_page->isSizePending() && !m_page->isListing(); }, 60000));
}

// Walks the whole tree in order and returns the first node whose destination path matches, or
// nullptr when none does.
QTreeWidgetItem *CompilationFixture::node(const QString &destPath) const
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if ((*it)->data(0, CompilationPage::DestPathRole).toString() == destPath)
            return *it;
    }
    return nullptr;
}

// Each node's destination path, indented by two spaces per level. For example, "\", "  \In", "
// \In\Deep".
QStringList CompilationFixture::treeShape() const
{
    QStringList shape;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        int depth = 0;
        for (QTreeWidgetItem *up = (*it)->parent(); up; up = up->parent())
            ++depth;
        shape.append(QString(depth * 2, QLatin1Char(' ')) +
                     (*it)->data(0, CompilationPage::DestPathRole).toString());
    }
    return shape;
}

// Each row of the file list as its first two columns joined by a bar, such as "b.txt|0.00 KB".
QStringList CompilationFixture::rows() const
{
    QStringList texts;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        texts.append(m_list->topLevelItem(i)->text(0) + QLatin1Char('|') + m_list->topLevelItem(i)->text(1));
    return texts;
}

QStringList CompilationFixture::selectedNodePaths() const
{
    QStringList paths;
    for (QTreeWidgetItemIterator it(m_tree, QTreeWidgetItemIterator::Selected); *it; ++it)
        paths.append((*it)->data(0, CompilationPage::DestPathRole).toString());
    return paths;
}

int CompilationFixture::picture(const QTreeWidgetItem *item) const
{
    return item->data(0, CompilationPage::PictureRole).toInt();
}

void CompilationFixture::clickNode(QTreeWidgetItem *item, Qt::KeyboardModifiers modifiers)
{
    // A click during a size computation is answered once the size is known.
    settle();
    // Expanding the ancestors and scrolling make visualItemRect a real on-screen rectangle; a
    // hidden item's rectangle is empty and the click would miss.
    for (QTreeWidgetItem *up = item->parent(); up; up = up->parent())
        up->setExpanded(true);
    m_tree->scrollToItem(item);
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, modifiers, m_tree->visualItemRect(item).center());
}

void CompilationFixture::clickTreeEmptySpace()
{
    settle();
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(5, m_tree->viewport()->height() - 5));
}

void CompilationFixture::clickRow(int row, Qt::KeyboardModifiers modifiers)
{
    QTreeWidgetItem *item = m_list->topLevelItem(row);
    m_list->scrollToItem(item);
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, modifiers, m_list->visualItemRect(item).center());
}

void CompilationFixture::pressKey(QWidget *view, int key, Qt::KeyboardModifiers modifiers)
{
    view->setFocus();
    QTest::keyClick(view, static_cast<Qt::Key>(key), modifiers);
}

// Must be called before the action that opens the modal volume window, since that action blocks
// until the window closes. Every 10 ms it looks for an active modal TFrmSetVolume for up to 5
// seconds. With text, it types it and presses Button1; with no text, it presses Button2. If no
// such window appears in time, it stops without doing anything. The timer deletes itself and frees
// the deadline once it is done.
void CompilationFixture::answerVolumeWindow(const std::optional<QString> &text)
{
    auto *timer = new QTimer(m_window.get());
    auto *deadline = new QElapsedTimer;
    deadline->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, deadline, text] {
        auto *window = qobject_cast<TFrmSetVolume *>(QApplication::activeModalWidget());
        if (!window && deadline->elapsed() < 5000)
            return;
        timer->stop();
        timer->deleteLater();
        delete deadline;
        if (!window)
            return;
        if (text) {
            window->EdtVolume->setText(*text);
            window->Button1->click();
        } else {
            window->Button2->click();
        }
    });
    timer->start(10);
}
