// Building the main window: its actions, ribbon, home tab and status bar.
#include "UMain.h"

#include "UMainInternal.h"

#include "DTools.h"
#include "UAbout.h"
#include "UCommand.h"
#include "UDataSetActions.h"
#include "UDialogs.h"
#include "UExceptions.h"
#include "UForm.h"
#include "UHTMLExtract.h"
#include "UImages.h"
#include "ULang.h"
#include "ULog.h"
#include "ULogin.h"
#include "UMDIChild.h"
#include "UPlacement.h"
#include "UPub.h"
#include "UQStat.h"
#include "UReflection.h"
#include "UReport.h"
#include "URibbon.h"
#include "USplash.h"
#include "UToolkit.h"
#include "UView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

using namespace mainwindow;

// --- Creation ------------------------------------------------------------

void TfrmMain::FormCreate() {
    // Gives the window the object name that the language table and the scripts address it by, then
    // sizes it and centres it before any child exists.
    setObjectName(QStringLiteral("frmMain"));
    MarkAsWindow(this);
    resize(1024, 705);
    PlaceOnScreen(true);

    // The actions must exist before the ribbon, the keys and the home tab are built. BuildRibbon
    // puts actChangeSkin, actAbout and actQuit on ppFile, BuildHomeTab puts the data-set and edit
    // actions on buttons, and BuildKeys adds actQuit to the window.
    BuildActions();
    BuildRibbon();
    BuildKeys();

    // The handlers below expect each tab's data to carry its QMdiSubWindow as a QObject*.
    // Activation, the reverse lookup and the tab strip all rest on that pairing.
    MDITab = new QTabBar(this);
    MDITab->setObjectName(QStringLiteral("MDITab"));
    MDITab->setFixedHeight(22);
    MDITab->setShape(QTabBar::RoundedNorth);
    MDITab->setDrawBase(true);
    MDITab->setExpanding(false);
    MDITab->setCursor(Qt::ArrowCursor);
    MDITab->setContextMenuPolicy(Qt::CustomContextMenu);
    // Routes the tab bar's events through this window's eventFilter.
    MDITab->installEventFilter(this);
    ppMDITab = new QMenu(this);
    ppMDITab->setObjectName(QStringLiteral("ppMDITab"));
    ppMDITab->addAction(actClose);
    // The tab's context menu opens at the click point, mapped from tab-bar to global coordinates,
    // and offers actClose.
    connect(MDITab, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { ppMDITab->popup(MDITab->mapToGlobal(p)); });
    connect(MDITab, &QTabBar::currentChanged, this, [this](int index) {
        // Choosing a tab activates its window, in front and restored.
        if (auto* window = qobject_cast<QMdiSubWindow*>(MDITab->tabData(index).value<QObject*>())) {
            // A minimised window is restored first, so that raise and BringIntoView act on a
            // visible window. MDITabChange still runs when the tab's data holds no subwindow.
            if (window->isMinimized())
                window->showNormal();
            MDIArea->setActiveSubWindow(window);
            window->raise();
            BringIntoView(window);
        }
        MDITabChange();
    });

    // The scroll bars rely on the QMdiArea's own scrolling of subwindows that reach beyond the
    // viewport.
    MDIArea = new QMdiArea(this);
    MDIArea->setObjectName(QStringLiteral("MDIArea"));
    MDIArea->setViewMode(QMdiArea::SubWindowView);
    // A form larger than the frame is scrolled into view, never cut off.
    MDIArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MDIArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The tab strip follows the activation of the child windows.
    connect(MDIArea, &QMdiArea::subWindowActivated, MDITab, [this](QMdiSubWindow* window) {
        for (int i = 0; i < MDITab->count(); ++i)
            if (MDITab->tabData(i).value<QObject*>() == window) {
                // The blocker stops setCurrentIndex from emitting currentChanged. Otherwise
                // activating a window from the MDI area would run the tab handler above and
                // activate and raise the same window again.
                QSignalBlocker block(MDITab);
                MDITab->setCurrentIndex(i);
            }
    });

    // The ribbon (fixed at 120 px) and the tab strip (fixed at 22 px) take their own heights. The
    // MDI area, with stretch factor 1, takes the rest of the window's height.
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pcMenubar);
    layout->addWidget(MDITab);
    layout->addWidget(MDIArea, 1);
    setCentralWidget(central);

    BuildStatusBar();

    // TimerInit is created stopped. Each timeout runs one call of TimerInitTimer, at the interval
    // the session's options give. The precise timer type keeps the real interval close to that
    // value.
    TimerInit = new QTimer(this);
    TimerInit->setObjectName(QStringLiteral("TimerInit"));
    TimerInit->setTimerType(Qt::PreciseTimer);
    TimerInit->setInterval(m_session->Options().InitInterval);
    connect(TimerInit, &QTimer::timeout, this, [this] { TimerInitTimer(); });
    // TimerTabChange is also created stopped. When something starts it, TimerTabChangeTimer runs
    // every 50 ms.
    TimerTabChange = new QTimer(this);
    TimerTabChange->setObjectName(QStringLiteral("TimerTabChange"));
    TimerTabChange->setInterval(50);
    connect(TimerTabChange, &QTimer::timeout, this, [this] { TimerTabChangeTimer(); });

    // The action states are refreshed in two ways: on a 200 ms poll and on every application focus
    // change. The data-set and edit actions depend on which widget has the focus. m_focusFollow
    // keeps the connection handle so that it can be disconnected on its own.
    m_actionUpdate = new QTimer(this);
    m_actionUpdate->setInterval(200);
    connect(m_actionUpdate, &QTimer::timeout, this, [this] { UpdateActionStates(); });
    m_focusFollow =
        connect(qApp, &QApplication::focusChanged, this, [this] { UpdateActionStates(); });
    m_actionUpdate->start();

    // The window stays disabled until the data database is open.
    setEnabled(false);
    // Captions and hints are applied by object name. This must run after every named child exists
    // and before the loops below copy the hints into status tips.
    Language().ApplyToForm(this);
    // Hints also travel as status tips, which the status bar shows.
    for (QAction* action : findChildren<QAction*>())
        action->setStatusTip(action->toolTip());
    // The ribbon buttons get their own status tips, taken from their default action's tooltip,
    // because the status bar shows the tip of the widget under the mouse.
    for (QToolButton* button : tsHome->findChildren<QToolButton*>())
        if (button->defaultAction())
            button->setStatusTip(button->defaultAction()->toolTip());
    // With a splash the title is the splash's application title. Without one it is a space
    // followed by the session's application name.
    setWindowTitle(m_splash ? TfrmSplash::AppTitle() : u' ' + m_session->ApplicationName());
    // Sets the enabled states once at once, so the window does not wait for the first 200 ms tick.
    UpdateActionStates();
}

void TfrmMain::PlaceOnScreen(bool centre) {
    // A maximised, minimised or full-screen window is left alone, because its geometry is set by
    // that state.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
        return;
    // Uses the screen of the native window if one exists, else the primary screen. Without any
    // screen the window is not placed.
    const QScreen* screen = windowHandle() ? windowHandle()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Centred when there is room; on a small or scaled screen, shrunk to it,
    // its title bar always on it.
    const QRect available = screen->availableGeometry();
    QRect frame = frameGeometry();
    // The decorations are the frame size minus the client size. For example, a 1040x744 frame
    // around a 1024x705 client gives 16x39. If KeepOnScreen returns an 800x600 frame, the client
    // is resized to 784x561.
    const QSize decorations = frame.size() - size();
    if (centre)
        frame.moveCenter(available.center());
    const QRect placed = KeepOnScreen(frame, available);
    if (placed.size() != frame.size())
        resize(placed.size() - decorations);
    // For a top-level widget, move positions the frame, so the placed frame's top-left corner is
    // used as it is.
    move(placed.topLeft());
}

void TfrmMain::BuildActions() {
    // Each action's text and object name both start as the given name. BuildGroup derives button
    // names from that object name: "actDataSetFirst" gives "btnDataSetFirst".
    auto make = [this](const char* name, TImage image = TImage::None) {
        auto* action = new QAction(QLatin1String(name), this);
        action->setObjectName(QLatin1String(name));
        if (image != TImage::None)
            action->setIcon(BuiltInIcon(image));
        return action;
    };
    actPrint = make("actPrint");
    actPrintSetup = make("actPrintSetup");
    actChangeSkin = make("actChangeSkin");
    actClose = make("actClose");
    actAbout = make("actAbout");
    actQuit = make("actQuit");
    actQuit->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::ALT | Qt::Key_F4)});
    actShowStatusBar = make("actShowStatusBar");
    // Both view options start unchecked. The check boxes on the home tab copy this state when they
    // are built.
    actShowStatusBar->setCheckable(true);
    actShowStatusBar->setChecked(false);
    actShowHomePage = make("actShowHomePage");
    actShowHomePage->setCheckable(true);
    actShowHomePage->setChecked(false);

    // The moves between records are also on Ctrl with Home, Page Up, Page
    // Down and End, whichever field has the focus.
    static const struct {
        const char* name;
        TImage image;
        QKeySequence key;
    } dataSet[] = {
        {"actDataSetFirst", TImage::First, QKeySequence(Qt::CTRL | Qt::Key_Home)},
        {"actDataSetPrev", TImage::Prior, QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
        {"actDataSetNext", TImage::Next, QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
        {"actDataSetLast", TImage::Last, QKeySequence(Qt::CTRL | Qt::Key_End)},
        {"actDataSetInsert", TImage::Insert, QKeySequence(QKeySequence::New)},
        {"actDataSetEdit", TImage::Edit, QKeySequence()},
        {"actDataSetDelete", TImage::Delete, QKeySequence()},
        {"actDataSetPost", TImage::Post, QKeySequence(QKeySequence::Save)},
        {"actDataSetCancel", TImage::Cancel, QKeySequence()},
    };
    // Index i is cast to TDataSetAction. So the rows of dataSet must follow the enum's order, the
    // same First-to-Cancel order as actDataSet, and the 9 must equal the number of rows.
    for (int i = 0; i < 9; ++i) {
        actDataSet[i] = make(dataSet[i].name, dataSet[i].image);
        if (!dataSet[i].key.isEmpty())
            actDataSet[i]->setShortcut(dataSet[i].key);
        const auto kind = static_cast<TDataSetAction>(i);
        connect(actDataSet[i], &QAction::triggered, this, [this, kind] {
            // The focused widget is asked for a target first, then the active child window's
            // widget. The action runs only when the target reports it enabled. The states are
            // refreshed even when nothing ran.
            QWidget* focus = QApplication::focusWidget();
            IDataSetActionTarget* target = FindDataSetActionTarget(focus);
            if (!target && MDIArea->activeSubWindow())
                target = FindDataSetActionTarget(MDIArea->activeSubWindow()->widget());
            if (target && target->DataSetActionEnabled(kind))
                RunCommand([target, kind] { target->ExecuteDataSetAction(kind); });
            UpdateActionStates();
        });
    }
    // As above, index i becomes TEditAction, so the rows must stay in the order Copy, Paste, Cut,
    // Undo.
    static const struct {
        const char* name;
        TImage image;
    } edit[] = {{"actCopy", TImage::Copy},
                {"actPaste", TImage::Paste},
                {"actCut", TImage::Cut},
                {"actUndo", TImage::Undo}};
    for (int i = 0; i < 4; ++i) {
        actEdit[i] = make(edit[i].name, edit[i].image);
        const auto kind = static_cast<TEditAction>(i);
        connect(actEdit[i], &QAction::triggered, this, [this, kind] {
            // The focus widget is read inside the command, at the moment the command runs.
            RunCommand([kind] { ExecuteEditAction(QApplication::focusWidget(), kind); });
            UpdateActionStates();
        });
    }

    connect(actClose, &QAction::triggered, this,
            [this] { RunCommand([this] { actCloseExecute(); }); });
    // Quit goes through close(), so closeEvent handles it like any other close of the window.
    connect(actQuit, &QAction::triggered, this, &QWidget::close);
    connect(actAbout, &QAction::triggered, this,
            [this] { RunCommand([this] { actAboutExecute(); }); });
    // The status-bar toggle runs directly rather than through RunCommand.
    connect(actShowStatusBar, &QAction::triggered, this, [this] { actShowStatusbarExecute(); });
    connect(actChangeSkin, &QAction::triggered, this,
            [this] { RunCommand([this] { actChangeSkinExecute(); }); });
    // The home-page option is read where forms become active.
}

void TfrmMain::BuildRibbon() {
    pcMenubar = new QTabWidget(this);
    pcMenubar->setObjectName(QStringLiteral("pcMenubar"));
    pcMenubar->setFixedHeight(120);
    pcMenubar->setDocumentMode(true);
    // Only the tab height and padding are styled here. The pages keep the default style.
    pcMenubar->setStyleSheet(QStringLiteral("QTabBar::tab { height: 24px; padding: 0 14px; }"));

    ppFile = new QMenu(this);
    ppFile->setObjectName(QStringLiteral("ppFile"));
    ppFile->addAction(actChangeSkin);
    ppFile->addAction(actAbout);
    ppFile->addSeparator();
    ppFile->addAction(actQuit);

    // File becomes page 0 and Home page 1. The currentChanged handler below treats index 0 as the
    // File tab, and m_lastFileTab starts at 1, which is Home.
    for (auto [sheet, name] : {std::pair{&tsFile, "tsFile"}, std::pair{&tsHome, "tsHome"}}) {
        auto* page = new TTabSheet;
        page->setObjectName(QLatin1String(name));
        pcMenubar->addTab(page, QString());
        page->SetCaption(QLatin1String(name));
        *sheet = page;
    }
    BuildHomeTab();
    pcMenubar->setCurrentWidget(tsHome);

    // The File tab is a menu: choosing it opens ppFile and leaves the ribbon
    // on the page it showed.
    connect(pcMenubar, &QTabWidget::currentChanged, this, [this](int index) {
        if (index != 0) {
            m_lastFileTab = index;
            return;
        }
        pcMenubar->setCurrentIndex(m_lastFileTab);
        ShowFileMenu();
    });
}

void TfrmMain::ShowFileMenu() {
    // The menu opens at the bottom-left corner of the File tab, mapped to global coordinates.
    const QRect tab = pcMenubar->tabBar()->tabRect(0);
    ppFile->popup(pcMenubar->tabBar()->mapToGlobal(tab.bottomLeft()));
}

void TfrmMain::BuildKeys() {
    // The window's keys work wherever the focus is in it: the quit action is
    // the window's own, not only the hidden File menu's.
    addAction(actQuit);
    // Alt+F and F10 open the File menu. Ctrl+F4 closes the active child window and does nothing
    // when there is none.
    for (const QKeySequence& key : {QKeySequence(Qt::ALT | Qt::Key_F), QKeySequence(Qt::Key_F10)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, [this] { ShowFileMenu(); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), this), &QShortcut::activated, this,
            [this] {
                if (QMdiSubWindow* active = MDIArea->activeSubWindow())
                    active->close();
            });
}

// Builds a group: a row of icon-only buttons of fixed size, one per action, with the optional
// extra widget after them, and a centred label underneath. The label's text and object name are
// both labelName, for example "lbNavigation".
QWidget* TfrmMain::BuildGroup(const QString& labelName, const QList<QAction*>& actions,
                              QWidget* extra) {
    auto* group = new QWidget(tsHome);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(2, 2, 2, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    for (QAction* action : actions) {
        auto* button = new QToolButton(group);
        button->setObjectName(QStringLiteral("btn") + action->objectName().mid(3));
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setIconSize(QSize(kImageSize, kImageSize));
        button->setFixedSize(kButtonWidth, kButtonHeight);
        button->setAutoRaise(true);
        row->addWidget(button);
    }
    if (extra)
        row->addWidget(extra);
    column->addLayout(row);
    auto* label = new QLabel(labelName, group);
    label->setObjectName(labelName);
    label->setAlignment(Qt::AlignCenter);
    // The group label lights up under the mouse. Otherwise it keeps the
    // palette's own text colours (greyed while the window is disabled), so that
    // it reads on light and dark palettes.
    label->setStyleSheet(QStringLiteral(
        "QLabel { padding: 1px 4px; }"
        "QLabel:hover { background: palette(button); color: palette(button-text); }"));
    column->addWidget(label);
    return group;
}

void TfrmMain::BuildHomeTab() {
    // The groups are laid out in the row that the ribbon strip on tsHome provides.
    QHBoxLayout* layout = (new TRibbonStrip(tsHome))->Row();
    auto divider = [this] {
        auto* line = new QFrame(tsHome);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setFixedWidth(4);
        return line;
    };
    // A 7 px panel at the left end of the row, named pnlGrip.
    auto* grip = new QFrame(tsHome);
    grip->setObjectName(QStringLiteral("pnlGrip"));
    grip->setFixedWidth(7);
    grip->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(grip);

    // Data-set actions 0 to 3 are the moves between records. Actions 4 to 8, from Insert to
    // Cancel, form the next group.
    layout->addWidget(BuildGroup(QStringLiteral("lbNavigation"),
                                 {actDataSet[0], actDataSet[1], actDataSet[2], actDataSet[3]}));
    layout->addWidget(divider());
    layout->addWidget(
        BuildGroup(QStringLiteral("lbDataset"),
                   {actDataSet[4], actDataSet[5], actDataSet[6], actDataSet[7], actDataSet[8]}));
    layout->addWidget(divider());
    layout->addWidget(
        BuildGroup(QStringLiteral("lbEdit"), {actEdit[0], actEdit[1], actEdit[2], actEdit[3]}));
    layout->addWidget(divider());

    // The options group has no actions, so its row holds only this column of check boxes.
    auto* options = new QWidget(tsHome);
    auto* optionsColumn = new QVBoxLayout(options);
    optionsColumn->setContentsMargins(6, 6, 6, 6);
    cbShowHomePage = new QCheckBox(options);
    cbShowHomePage->setObjectName(QStringLiteral("cbShowHomePage"));
    cbShowStatusBar = new QCheckBox(options);
    cbShowStatusBar->setObjectName(QStringLiteral("cbShowStatusBar"));
    // Each check box mirrors its action: caption, hint and check state.
    for (const auto& pair : {std::pair{cbShowHomePage, actShowHomePage},
                             std::pair{cbShowStatusBar, actShowStatusBar}}) {
        // Named copies: lambdas cannot capture structured bindings in every compiler.
        QCheckBox* box = pair.first;
        QAction* action = pair.second;
        optionsColumn->addWidget(box);
        // sync copies the action's text, hint and check state into the box. It runs on
        // QAction::changed, so the boxes follow later changes to the text, hint or check state,
        // such as relabelling by the language table.
        auto sync = [box, action] {
            box->setText(action->text());
            box->setToolTip(action->toolTip());
            box->setStatusTip(action->toolTip());
            box->setChecked(action->isChecked());
        };
        connect(action, &QAction::changed, box, sync);
        // A click triggers the action. For these checkable actions that toggles the check state,
        // and the changed signal then brings the box back in line with its action.
        connect(box, &QCheckBox::clicked, action, [action](bool) { action->trigger(); });
        // The first sync gives each box the action's state as it is when the tab is built.
        sync();
    }
    optionsColumn->addStretch();
    layout->addWidget(BuildGroup(QStringLiteral("lbOptions"), {}, options));
    layout->addStretch(1);
}

void TfrmMain::BuildStatusBar() {
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    setStatusBar(StatusBar);
    static const struct {
        int width;
        Qt::Alignment align;
    } panels[] = {{380, Qt::AlignLeft}, {75, Qt::AlignRight}, {100, Qt::AlignLeft}};
    // The three panels are 380 px left-aligned, 75 px right-aligned and 100 px left-aligned, each
    // vertically centred with a sunken frame.
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QLabel(StatusBar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setAlignment(panels[i].align | Qt::AlignVCenter);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        int width = panels[i].width;
        if (i == 1) {
            // The record position must fit seven-digit counts ("1234567/1234567").
            const int text =
                panel->fontMetrics().horizontalAdvance(QStringLiteral("0000000/0000000"));
            // For example, if "0000000/0000000" measures 105 px and the frame is 1 px wide, the
            // width becomes max(75, 105 + 2 + 12) = 119. A narrower font keeps 75.
            width = std::max(width, text + 2 * panel->frameWidth() + 12);
        }
        panel->setFixedWidth(width);
        // addWidget places each panel in the normal area of the status bar, from left to right in
        // index order, and StatusPanels keeps them by that same index.
        StatusBar->addWidget(panel);
        StatusPanels[i] = panel;
    }
}
