/*
 * Builds the main window, with menu, status bar and a client area holding the image window,
 * control panel, colour bar and toolbar, and carries out the viewer's window calls on them. Menu
 * and toolbar actions go through Command, which runs the viewer command of that id and then
 * refreshes the recent files, the toolbar marks and a postponed close. The menu model holds the
 * marks and enabled states, and MenuBarFrame copies each change into the Qt actions. A resize of
 * the client area hands its size in device pixels to the layout rules.
 */
#include "ui/qt/main_window.h"

#include <QAction>
#include <QKeySequence>
#include <QResizeEvent>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

#include <cstring>
#include <string>

#include "display/colors.h"
#include "fits/imageslots.h"
#include "fits/loaddriver.h"
#include "ui/qt/about_box.h"
#include "ui/qt/color_bar.h"
#include "ui/qt/control_panel.h"
#include "ui/qt/image_window.h"
#include "ui/qt/info_commands.h"
#include "ui/qt/pictures.h"
#include "ui/qt/settings.h"
#include "ui/qt/templatedialog.h"
#include "ui/commandids.h"
#include "ui/desktopmenu.h"
#include "ui/recentfiles.h"
#include "ui/toolbar.h"
#include "ui/toolcommands.h"

namespace {

// Items whose state is a check mark: Qt draws the mark only for checkable actions.
bool Checkable(int16_t id) {
    static const CommandId marked[] = {kCmdLogPositions, kCmdLinear,  kCmdNonlinear, kCmdHistogram,
                                       kCmdFlip,         kCmdContour, kCmdFlame,     kCmdGrey};
    for (CommandId m : marked)
        if (m == id) return true;
    // The zoom commands come from their own table, so a zoom added there is checkable without a
    // change here.
    for (const ZoomCommand &z : kZoomCommands)
        if (z.id == id) return true;
    return false;
}

// Qt's standard key of a name of ui/desktopmenu.h.
QKeySequence::StandardKey StandardKeyOf(const char *name) {
    const struct {
        const char *name;
        QKeySequence::StandardKey key;
    } keys[] = {{"Open", QKeySequence::Open},       {"Save", QKeySequence::Save},
                {"Print", QKeySequence::Print},     {"Quit", QKeySequence::Quit},
                {"Refresh", QKeySequence::Refresh}, {"ZoomIn", QKeySequence::ZoomIn},
                {"ZoomOut", QKeySequence::ZoomOut}, {"HelpContents", QKeySequence::HelpContents}};
    for (const auto &k : keys)
        if (std::strcmp(k.name, name) == 0) return k.key;
    // A name outside the table yields a key sequence that is empty, which leaves the item without
    // a shortcut.
    return QKeySequence::UnknownKey;
}

}  // namespace

// The white client area under the menu: its size is what the layout rules are given.
class MainWindow::ClientArea : public QWidget {
public:
    explicit ClientArea(MainWindow *window) : QWidget(window), window_(window) {
        setObjectName("client");
        // As the background is not cleared by Qt, paintEvent starts by filling the whole area.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setContextMenuPolicy(Qt::CustomContextMenu);
    }

    // Around a picture smaller than the room: darker than any grey a picture shows at its
    // brightest, with a frame, so that a saturated area never looks like empty window.
    static QColor Surround() { return QColor(64, 64, 64); }
    static QColor Frame() { return QColor(150, 150, 150); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), Surround());
        QWidget *image = window_->image_;
        if (image && image->isVisible() && CurrentDisplay().dibSlot) {
            p.setPen(Frame());
            // A one pixel pen draws the right and bottom lines at x + width and y + height. An
            // image at 10 and 100 wide covers 10 to 109; the adjusted rectangle starts at 9 and is
            // 101 wide, so its lines fall on 9 and 110, just outside the picture.
            p.drawRect(image->geometry().adjusted(-1, -1, 0, 0));
        }
    }

    void resizeEvent(QResizeEvent *) override {
        // No layout manages the toolbar, so its width has to follow the client area here; the
        // pointer is null until BuildToolbar has run.
        if (window_->toolbar_) window_->toolbar_->resize(width(), window_->toolbar_->height());
        QFontMetrics fm(window_->font());
        const double r = DeviceRatio(this);  // the layout counts device pixels
        // The colour bar's strip along the bottom is not the picture's room.
        const int room = height() - window_->ColorBarStrip();
        // With a ratio of 1.5, a client height of 700 and a strip of 20, the rules are given a
        // height of 1020.
        ResizeMainWindow(static_cast<int16_t>(ToDevice(width(), r)),
                         static_cast<int16_t>(ToDevice(room, r)),
                         static_cast<int16_t>(ToDevice(AverageCharWidth(fm), r)),
                         static_cast<int16_t>(ToDevice(fm.height(), r)));
    }

private:
    MainWindow *window_;
};

void MenuBarFrame::EnableMenuItem(int16_t id, bool enable) {
    // The model is updated first and also for ids that have no action yet; BuildMenu and
    // BuildToolbar read the state back from it when they make the actions.
    MenuModel::EnableMenuItem(id, enable);
    if (QAction *a = window_->menuAction(id)) a->setEnabled(enable);
    if (QAction *a = window_->toolAction(id)) a->setEnabled(enable);
}

void MenuBarFrame::CheckMenuItem(int16_t id, bool check) {
    MenuModel::CheckMenuItem(id, check);
    if (QAction *a = window_->menuAction(id)) {
        // Qt ignores setChecked on an action that is not checkable, so this must come first.
        a->setCheckable(true);
        a->setChecked(check);
    }
}

void MenuBarFrame::SetCaption(const std::string &caption) {
    MenuModel::SetCaption(caption);
    QString title = QString::fromStdString(caption);
    // An unchanged caption is not passed on, which spares the window system a needless title
    // change.
    if (window_->windowTitle() != title) window_->setWindowTitle(title);
}

MainWindow::MainWindow() : menu_(this), toolbar_(nullptr) {
    setObjectName("Nebulite");
    setWindowIcon(NebuliteIcon());
    setAcceptDrops(true);
    InstallViewerWindows(this);
    InstallQtDialogRunner();
    RegisterToolCommands();  // the position tools, plane, range, blink, swap and movie
    RegisterDesktopCommands();
    RegisterViewerCommand(kCmdColorBar, [this] {
        showColorBar_ = !showColorBar_;
        menu_.CheckMenuItem(kCmdColorBar, showColorBar_);
        // The client area's size has not changed, so Qt would send no resize of its own. This one
        // makes the layout run again with the new ColorBarStrip, and sendEvent returns only when
        // it is handled, so PlaceColorBar sees the outcome.
        QResizeEvent resize(client_->size(), client_->size());
        QCoreApplication::sendEvent(client_, &resize);  // its strip given back or taken again
        PlaceColorBar();
    });
    RegisterInfoCommands();
    // The model has to be registered before BuildMenu, which copies its marks and enabled states
    // into the actions.
    RegisterMainMenuFrame(ref(), &menu_);
    BuildMenu();
    client_ = new ClientArea(this);
    setCentralWidget(client_);
    image_ = new ::ImageWindow(client_);
    colorBar_ = new ColorBar(client_);
    colorBar_->hide();
    panel_ = new ControlPanel(client_);
    BuildToolbar();
    statusBar()->setObjectName("status");  // the pixel under the pointer
    // The menu's check mark only shows the state: exec returns the chosen action, or null when the
    // menu is dismissed, and the toolbar itself is switched by the command.
    connect(client_, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu;
        QAction *bar = menu.addAction("Toolbar");
        bar->setCheckable(true);
        bar->setChecked(!toolbar_->isHidden());
        if (menu.exec(client_->mapToGlobal(at)) == bar) Command(kCmdToolbar);
    });
    setFocusProxy(image_);  // the image window takes the main window's focus
    // The bars are made at 127: so are the shown slot's settings.
    displayRecords[currentSlot].brightness = displayRecords[currentSlot].contrast = 127;
    // Must stay after BuildToolbar, since showing the toolbar works on the widget made there.
    ViewerCommand(kCmdToolbar);  // the toolbar is shown at start
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QSize room = screen->availableSize();
        // The start size is cut to nine tenths of the available screen: a room 1000 wide allows at
        // most 900.
        resize(std::min(kStartWidth, room.width() * 9 / 10),
               std::min(kStartHeight, room.height() * 9 / 10));
    } else {
        resize(kStartWidth, kStartHeight);
    }
}

MainWindow::~MainWindow() {
    UnregisterMenuFrame(ref());
    // Withdraws the pointer only while it is still this window's, so that a window installed since
    // then stays in place.
    if (InstalledViewerWindows() == this) InstallViewerWindows(nullptr);
}

QWidget *MainWindow::clientArea() const { return client_; }

// Null for an id without a menu item; callers test for it.
QAction *MainWindow::menuAction(int16_t id) const {
    auto it = menuActions_.find(id);
    return it == menuActions_.end() ? nullptr : it->second;
}

QAction *MainWindow::toolAction(int16_t id) const {
    auto it = toolActions_.find(id);
    return it == toolActions_.end() ? nullptr : it->second;
}

void MainWindow::BuildMenu() {
    for (const MenuPopupTemplate &popup : NebuliteMenu()) {
        QMenu *m = menuBar()->addMenu(QString::fromUtf8(popup.text));
        for (const MenuItemTemplate &item : popup.items) {
            if (item.id == 0) {
                m->addSeparator();
                continue;
            }
            QAction *a = m->addAction(QString::fromUtf8(item.text));
            int16_t id = item.id;
            a->setData(id);
            a->setCheckable(Checkable(id) || item.checked);
            a->setChecked(menu_.IsChecked(id));
            a->setEnabled(menu_.IsEnabled(id));
            AddMenuAction(a, id);
        }
        // Keyed by the popup's full text, which is how the additions below name the popup they
        // belong to.
        popups_[popup.text] = m;
    }
    // The desktop's own items after the template's, some in submenus of their own.
    std::map<std::string, QMenu *> submenus;
    for (const MenuAddition &item : DesktopMenuAdditions()) {
        // The addition's popup must equal the text of a template popup: any other key would make a
        // null entry here, and the calls below need a menu.
        QMenu *m = popups_[item.popup];
        if (item.submenu) {
            // The popup is part of the key, so submenus of the same name under two popups stay
            // apart.
            const std::string key = std::string(item.popup) + "/" + item.submenu;
            // A new key starts as null, so the submenu is made once, at the place of its first
            // item, and later items join it.
            if (!submenus[key]) submenus[key] = m->addMenu(QString::fromUtf8(item.submenu));
            m = submenus[key];
        }
        if (item.id == 0) {
            m->addSeparator();
            continue;
        }
        QAction *a = m->addAction(QString::fromUtf8(item.text));
        // Items that act once take no mark: the two zoom steps, the window fit and the eight
        // recent files from kCmdRecentFile1 to kCmdRecentFile1 + 7. The other additions are
        // toggles.
        a->setCheckable(item.id != kCmdZoomIn && item.id != kCmdZoomOut &&
                        item.id != kCmdFitWindow &&
                        (item.id < kCmdRecentFile1 || item.id >= kCmdRecentFile1 + 8));
        AddMenuAction(a, item.id);
    }
    // Qt's standard keys, shown beside their items.
    for (const CommandShortcut &k : CommandShortcuts())
        if (QAction *a = menuAction(k.id)) {
            // A standard key name wins over the literal key, so the item follows the platform's
            // own binding.
            QKeySequence keys = k.standardKey ? QKeySequence(StandardKeyOf(k.standardKey))
                                              : QKeySequence(k.key);
            a->setShortcut(keys);
            a->setShortcutContext(Qt::ApplicationShortcut);
        }
    if (QAction *bar = menuAction(kCmdColorBar)) bar->setChecked(true);
    ShowRecentFiles();
}

void MainWindow::AddMenuAction(QAction *a, int16_t id) {
    a->setData(id);
    if (a->isCheckable()) a->setChecked(menu_.IsChecked(id));
    a->setEnabled(menu_.IsEnabled(id));
    menuActions_[id] = a;
    connect(a, &QAction::triggered, this, [this, a, id] {
        // Qt has already flipped a checkable action when triggered arrives. The model's mark is
        // put back first, and the command changes it through CheckMenuItem if it wants to.
        if (a->isCheckable()) a->setChecked(menu_.IsChecked(id));  // the command decides the mark
        Command(id);
    });
}

void MainWindow::ShowRecentFiles() {
    // The eight items exist from the start and keep their ids; those beyond the end of the list
    // are hidden, not removed.
    for (int k = 0; k < 8; ++k) {
        QAction *a = menuAction(static_cast<int16_t>(kCmdRecentFile1 + k));
        if (!a) continue;
        const bool listed = static_cast<size_t>(k) < recentFiles.size();
        a->setVisible(listed);
        if (listed)
            a->setText(QString::fromStdString(RecentFileText(size_t(k), recentFiles[size_t(k)])));
    }
    // The items were added through their menu, which makes it their parent. Its own entry is
    // greyed while the list is empty.
    if (QAction *first = menuAction(kCmdRecentFile1))
        if (QMenu *sub = qobject_cast<QMenu *>(first->parent()))
            sub->menuAction()->setEnabled(!recentFiles.empty());
}

void MainWindow::BuildToolbar() {
    // A plain child of the client area, not one of QMainWindow's docked toolbars: it lies over the
    // top of the area and is placed by ShowToolbar.
    toolbar_ = new QToolBar("Toolbar", client_);
    toolbar_->setObjectName("toolbar");
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setAutoFillBackground(true);  // not the client area's dark surround
    toolbar_->setIconSize(QSize(16, 16));
    toolbar_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(toolbar_, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The toolbar covers part of the client area, so a right click on it is passed on, in the
        // client's coordinates, to open the same menu.
        emit client_->customContextMenuRequested(toolbar_->mapTo(client_, at));
    });
    for (const ToolbarButton &b : ToolbarButtons()) {
        if (b.id == 0) {
            toolbar_->addSeparator();
            continue;
        }
        int16_t id = b.id;
        QAction *a = toolbar_->addAction(QIcon(ToolbarPicture(b.picture)), ToolTipText(id));
        a->setToolTip(ToolTipText(id));
        a->setData(id);
        // Only buttons that show a state can stay pressed: log positions and the three mappings.
        a->setCheckable(id == kCmdLogPositions || MappingButton(0) == id ||
                        MappingButton(1) == id || MappingButton(2) == id);
        // An id that the menu model does not hold leaves its button enabled.
        if (menu_.Has(id)) a->setEnabled(menu_.IsEnabled(id));
        toolActions_[id] = a;
        connect(a, &QAction::triggered, this, [this, id] { Command(id); });
    }
    toolbar_->hide();
    SyncToolbarChecks();
}

void MainWindow::Command(int16_t id) {
    // The order matters: the command runs first, and what follows shows its outcome.
    ViewerCommand(id);
    if (NoteViewerChanges()) ShowRecentFiles();
    SyncToolbarChecks();  // a button's own toggle never decides its state
    // A close asked for during a load was postponed by closeEvent. It is made up for here once the
    // load has ended; a command handled while the load still runs leaves it pending.
    if (closing_ && !ViewerLoadRunning()) close();
}

// Sets the buttons from the last reported states, undoing the flip Qt makes on a click. setChecked
// does not emit triggered, so no command runs from here. A mapping outside 0 to 2 leaves the three
// mapping buttons unchecked.
void MainWindow::SyncToolbarChecks() {
    if (QAction *a = toolAction(kCmdLogPositions)) a->setChecked(logShown_ != 0);
    for (int16_t mapping = 0; mapping < 3; ++mapping)
        if (QAction *a = toolAction(MappingButton(mapping)))
            a->setChecked(mapping == mappingShown_);
}

WindowRef MainWindow::ImageWindowRef() { return image_ ? image_->ref() : nullptr; }

void MainWindow::EraseImageWindow() {
    if (image_) image_->update();
    // The picture may have moved, appeared or gone, and the colour bar's place and visibility
    // depend on it.
    PlaceColorBar();
}

int MainWindow::ColorBarStrip() const {
    // A bar switched off takes no room, so the picture gets the full height.
    return colorBar_ && showColorBar_ ? colorBar_->StripHeight() : 0;
}

void MainWindow::PlaceColorBar() {
    if (!colorBar_) return;
    const bool shown = showColorBar_ && CurrentDisplay().dibSlot && CurrentRecord().loaded;
    if (shown) {
        // A visible panel at the left edge pushes the bar aside: a panel at 0 and 180 wide has its
        // right edge at 179, so the bar may start at 180.
        const int left = panel_ && panel_->isVisible() && panel_->x() <= 0
                             ? panel_->geometry().right() + 1
                             : 0;
        // Just below the picture, or in the strip kept at the bottom for it.
        const int top = std::min(image_->geometry().bottom() + 4,
                                 client_->height() - colorBar_->StripHeight());
        // An image whose bottom is 499 asks for 503; in a client area 520 high with a strip of 30
        // the bar is held at 490, so it stays visible.
        colorBar_->setGeometry(
            colorBar_->PlaceFor(image_->geometry(), client_->width(), left, top));
        colorBar_->update();
    }
    colorBar_->setVisible(shown);
}

void MainWindow::EraseControlPanel() {
    if (panel_) panel_->Invalidate();
}

void MainWindow::PaintImageWindowNow() {
    // repaint draws before it returns, whereas update in EraseImageWindow only queues the paint.
    if (image_) image_->repaint();
}

void MainWindow::PlaceControlPanel(int16_t x, int16_t y, int16_t width, int16_t height) {
    const double r = DeviceRatio(client_);
    panel_->setGeometry(ToLogical(x, r), ToLogical(y, r), ToLogical(width, r),
                        ToLogical(height, r));
    // The panel shares its parent with the image and the toolbar, and must lie above them where
    // they overlap.
    panel_->raise();
    panel_->Invalidate();
}

void MainWindow::SetColorBars(int16_t brightness, int16_t contrast) {
    panel_->SetBars(brightness, contrast);
}

// Goes through closeEvent, so a running load postpones this close as well.
void MainWindow::CloseMainWindow() { close(); }

void MainWindow::ShowAboutBox() {
    AboutBox box(this);
    box.exec();
}

int16_t MainWindow::ShowToolbar() {
    toolbar_->adjustSize();
    toolbar_->setGeometry(0, 0, client_->width(), toolbar_->sizeHint().height());
    toolbar_->show();
    return static_cast<int16_t>(toolbar_->height());
}

void MainWindow::HideToolbar() { toolbar_->hide(); }

void MainWindow::ToolbarLogState(int16_t logEnabled) {
    // Kept as well as shown, because SyncToolbarChecks needs it again after each command.
    logShown_ = logEnabled;
    SyncToolbarChecks();
}

void MainWindow::ToolbarMappingState(int16_t mapping) {
    mappingShown_ = mapping;
    SyncToolbarChecks();
}

void MainWindow::ToolbarZoomState(int16_t slot) {
    // The button's picture follows the zoom of the given slot; a slot other than 1 counts as 0.
    if (QAction *a = toolAction(kCmdZoom100))
        a->setIcon(QIcon(ToolbarPicture(ZoomPicture(displayRecords[slot == 1 ? 1 : 0].zoom))));
}

void MainWindow::Create(const char *fileName) {
    CreateMainWindow(fileName);
    // The answer is not needed, as the list is shown at the start in either case.
    NoteViewerChanges();
    ShowRecentFiles();
}

void MainWindow::closeEvent(QCloseEvent *event) {
    if (ViewerLoadRunning()) {
        // The load's events reached us: stop it, and close once it has returned.
        closing_ = true;
        // Refusing the event keeps the window alive while the load is still on the stack; Command
        // or dropEvent closes it after the load returns.
        event->ignore();
        LoadProgressCancel();
        return;
    }
    event->accept();
    // Ends the event loop explicitly, without waiting for other windows to be closed.
    QCoreApplication::quit();
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event) {
    // One local file among the dragged items is enough. Without the acceptance Qt would deliver no
    // drop.
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
}

void MainWindow::dropEvent(QDropEvent *event) {
    // Takes the first local file and ignores the rest.
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            // The converted name lives only until this call returns, so the pointer is valid just
            // for its duration.
            OpenFileByName(url.toLocalFile().toLocal8Bit().constData());
            if (NoteViewerChanges()) ShowRecentFiles();
            // A drop does not pass through Command, so the refresh of the recent files and the
            // postponed close are repeated here.
            if (closing_ && !ViewerLoadRunning()) close();
            return;
        }
}
