// The FILETOISO page's controls: made, set up and wired to the page's commands.
#include "compilation/CompilationPage.h"

#include "app/GlobalSettings.h"
#include "app/MessageBox.h"
#include "compilation/CompilationTree.h"
#include "compilation/TFrmFilesSelect.h"
#include "core/ImageSizeCalculator.h"
#include "widgets/PageCommand.h"
#include "widgets/PageParts.h"
#include "widgets/TsuiImageButton.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QTreeWidget>

namespace {

// Width in pixels the folder tree gets when the views are first set up; the file list gets
// whatever remains of the splitter.
constexpr int TreeStartWidth = 193;
// Neither pane can be dragged narrower than this. It also serves, together with `TreeStartWidth`,
// as a lower bound on the splitter width used for the first sizes.
constexpr int MinimumPaneWidth = 50;

} // namespace

// Creates the page's widgets. The folder tree and the file list share one splitter, the tree's
// menu holds a single action, and six picture buttons sit in a row at y=238, about 80 px apart.
// Only `pictures[2]` is used, and only when at least three icons are given. The order of the
// button members matters to `bindCommand`.
void CompilationPage::buildControls(const QList<QIcon> &pictures)
{
    // The executable's folder goes to every `pageButton` call together with that button's picture
    // name.
    const QString folder = Globals().ExeFolder;
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(1, 2, 522, 227);
    auto *layout = new QHBoxLayout(Panel1);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Horizontal, Panel1);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    layout->addWidget(Splitter1);

    // Because the tree is created first it becomes the splitter's first pane and the list the
    // second. `setUpViews` still looks both up with `indexOf` and does not rely on this order.
    TsListDir = new QTreeWidget(Splitter1);
    TsListDir->setObjectName(QStringLiteral("TsListDir"));
    LsviewFile = new QTreeWidget(Splitter1);
    LsviewFile->setObjectName(QStringLiteral("LsviewFile"));
    TsListDir->setAccessibleName(QStringLiteral("Folders of the image"));
    LsviewFile->setAccessibleName(QStringLiteral("Files of the selected folder"));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    ChangeVolume1 = PopupMenu1->addAction(QStringLiteral("Change  Volume"));
    ChangeVolume1->setObjectName(QStringLiteral("ChangeVolume1"));
    // With fewer than three icons the action simply has no icon.
    if (pictures.size() > 2)
        ChangeVolume1->setIcon(pictures[2]);

    suiImageButton9 = PageParts::pageButton(this, "suiImageButton9", "AddFile", {23, 238}, folder);
    suiImageButton10 = PageParts::pageButton(this, "suiImageButton10", "RemoveFile", {102, 238}, folder);
    suiImageButton11 = PageParts::pageButton(this, "suiImageButton11", "ClearAll", {182, 238}, folder);
    suiImageButton13 = PageParts::pageButton(this, "suiImageButton13", "SaveList", {262, 238}, folder);
    suiImageButton14 = PageParts::pageButton(this, "suiImageButton14", "LoadList", {342, 238}, folder);
    suiImageButton12 = PageParts::pageButton(this, "suiImageButton12", "MakeIso", {422, 238}, folder);
}

// Sets up both views. The event filter is installed on each view and on its viewport: mouse events
// reach `eventFilter` through the viewports, while key presses and keyboard context-menu events
// reach it through the views themselves.
void CompilationPage::setUpViews()
{
    QTreeWidget *tree = TsListDir;
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setIconSize(QSize(16, 16));
    tree->setMinimumWidth(MinimumPaneWidth);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    tree->installEventFilter(this);
    tree->viewport()->installEventFilter(this);

    QTreeWidget *list = LsviewFile;
    list->setColumnCount(2);
    list->setHeaderLabels({QStringLiteral("File Name"), QStringLiteral("Size")});
    // Without this the last column would stretch, and the fixed widths of 200 and 80 would not
    // hold.
    list->header()->setStretchLastSection(false);
    list->setColumnWidth(0, 200);
    list->setColumnWidth(1, 80);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    // Rows stay in the order in which they are added.
    list->setSortingEnabled(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setIconSize(QSize(16, 16));
    list->setMinimumWidth(MinimumPaneWidth);
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);

    if (QSplitter *splitter = Splitter1) {
        splitter->setChildrenCollapsible(false);
        const int treePane = splitter->indexOf(TsListDir);
        const int filesPane = splitter->indexOf(LsviewFile);
        if (treePane >= 0 && filesPane >= 0) {
            // The tree keeps its width when the window changes size; the list takes the rest.
            splitter->setStretchFactor(treePane, 0);
            splitter->setStretchFactor(filesPane, 1);
            // Before the window is shown the splitter may still report a small width. In that case
            // the total is raised to 193 + 50 = 243, so a reported width of 100 gives the tree 193
            // and the list 243 − 193 − handle width.
            const int total = qMax(splitter->width(), TreeStartWidth + MinimumPaneWidth);
            // Any other pane the splitter may hold is given size 0.
            QList<int> sizes(splitter->count(), 0);
            sizes[treePane] = TreeStartWidth;
            sizes[filesPane] = total - TreeStartWidth - splitter->handleWidth();
            splitter->setSizes(sizes);
        }
    }
}

void CompilationPage::connectControls()
{
    TDVDWriterPro2 *engine = &m_engine;
    // The engine raises these inside the call that causes them, on this thread.
    connect(engine, &TDVDWriterPro2::OnISOItemAdded, this, &CompilationPage::DVDWriterPro21ISOItemAdded,
            Qt::DirectConnection);
    // Because the connection is direct, each enumerated item is handled before the engine's
    // enumeration call returns, so code that runs after that call already sees the page filled.
    connect(engine, &TDVDWriterPro2::OnEnumISOItems, this, &CompilationPage::DVDWriterPro21EnumISOItems,
            Qt::DirectConnection);

    // When the size is known it is shown. On failure the reason appears in an error box and
    // `listAfterSize` runs anyway.
    connect(m_sizes.get(), &ImageSizeCalculator::sizeKnown, this, &CompilationPage::showSize);
    connect(m_sizes.get(), &ImageSizeCalculator::failed, this, [this](const QString &reason) {
        ShowErrorBox(reason);
        listAfterSize();
    });

    // `clicked()` fires only for a click on an item; a click on empty space is handled in
    // `eventFilter` when the mouse button is released.
    connect(TsListDir, &QAbstractItemView::clicked, this, [this] { userClickedTree(); });
    // Selection changes made with the keyboard reach `trackSelection` as well, not only clicks.
    connect(TsListDir->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { m_folderTree->trackSelection(); });
    if (PopupMenu1) {
        // For a scroll area the requested position is in viewport coordinates, so it is mapped to
        // global coordinates through the viewport and not through the tree itself.
        connect(TsListDir, &QWidget::customContextMenuRequested, PopupMenu1,
                [this](const QPoint &pos) { PopupMenu1->popup(TsListDir->viewport()->mapToGlobal(pos)); });
    }
    if (ChangeVolume1)
        connect(ChangeVolume1, &QAction::triggered, this, [this] { Change1Click(); });
}

// `command` is used as an index into this array, so its values must run from 0 to 5 in the order
// AddFile, RemoveFile, ClearAll, SaveList, LoadList, MakeIso. That is why `suiImageButton12` comes
// last.
void CompilationPage::bindCommand(Command command, const PageCommand &binding)
{
    TsuiImageButton *const buttons[] = {suiImageButton9,  suiImageButton10, suiImageButton11,
                                        suiImageButton13, suiImageButton14, suiImageButton12};
    bindPictureButton(*buttons[static_cast<int>(command)], binding);
}

void CompilationPage::setPicker(TFrmFilesSelect *picker)
{
    // `startAdding` also sets the busy cursor on this picker window and clears it afterwards.
    m_picker = picker;
    connect(picker, &TFrmFilesSelect::addPressed, this, &CompilationPage::addPicked);
    connect(picker, &TFrmFilesSelect::finishedPressed, this, &CompilationPage::finishPicking);
}

// Decides, per watched object, which events the page handles itself. Returning true consumes the
// event so the view never sees it; all other events fall through to the base class.
bool CompilationPage::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == TsListDir->viewport()) {
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // A right click opens the menu without touching the selection, and a click on empty
            // space keeps it: the click then lists the selected node's folder again.
            if (mouse->button() == Qt::RightButton)
                return true;
            // A left press on empty space only moves focus to the tree. Swallowing the press keeps
            // the view from clearing the selection.
            if (mouse->button() == Qt::LeftButton &&
                !TsListDir->indexAt(mouse->position().toPoint()).isValid()) {
                TsListDir->setFocus(Qt::MouseFocusReason);
                return true;
            }
        } else if (type == QEvent::MouseButtonRelease) {
            // Empty-space clicks produce no `clicked()`, so the release is what calls
            // `userClickedTree` for them.
            auto *mouse = static_cast<QMouseEvent *>(event);
            // Clicks on a node arrive through clicked(), once the view has updated its selection.
            if (mouse->button() == Qt::LeftButton &&
                !TsListDir->indexAt(mouse->position().toPoint()).isValid())
                userClickedTree();
        }
    } else if (watched == LsviewFile->viewport()) {
        // A left release anywhere in the list's viewport runs the list's click handler; the event
        // is not consumed.
        if (type == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            LsviewFileClick();
    } else if (watched == TsListDir && type == QEvent::ContextMenu &&
               static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
        // A keyboard-triggered context menu opens at the current row, not at the pointer.
        popUpTreeMenuAtFocus();
        return true;
    } else if (type == QEvent::KeyPress && (watched == TsListDir || watched == LsviewFile)) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        const int key = keyEvent->key();
        // The menu key and Shift+F10 open the tree's menu where the keyboard is, as a right click
        // does where the pointer is.
        if (watched == TsListDir &&
            (key == Qt::Key_Menu || (key == Qt::Key_F10 && keyEvent->modifiers() == Qt::ShiftModifier))) {
            popUpTreeMenuAtFocus();
            return true;
        }
        // Delete works in both views, Escape only in the tree. Both are consumed so the view does
        // not also act on them.
        if (key == Qt::Key_Delete || (key == Qt::Key_Escape && watched == TsListDir)) {
            if (watched == TsListDir)
                TsListDirKeyDown(key);
            else
                LsviewFileKeyDown(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Opens the tree's menu just below the current row, indented 24 px or by the row's width if that
// is smaller. For example, a row at x=20 with width 150 and bottom 40 gives the point (44, 40).
// With no current item, or a row scrolled out of view, the menu opens at the viewport's top-left
// corner.
void CompilationPage::popUpTreeMenuAtFocus()
{
    // The menu key can arrive both as a key press and as a keyboard context-menu event; this check
    // keeps the second from reopening a menu that is already showing.
    if (!PopupMenu1 || PopupMenu1->isVisible())
        return;
    QWidget *viewport = TsListDir->viewport();
    QPoint place(0, 0);
    if (QTreeWidgetItem *current = TsListDir->currentItem()) {
        const QRect row = TsListDir->visualItemRect(current);
        if (viewport->rect().intersects(row))
            place = QPoint(row.left() + std::min(row.width(), 24), row.bottom());
    }
    PopupMenu1->popup(viewport->mapToGlobal(place));
    // The first entry is ready for Enter, as keyboard menus are.
    if (!PopupMenu1->actions().isEmpty())
        PopupMenu1->setActiveAction(PopupMenu1->actions().constFirst());
}
