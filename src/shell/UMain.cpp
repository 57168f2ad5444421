/*
 * The runtime's main window, which runs the start-up in stages and hosts the application's objects
 * as child windows. The first showEvent queues FormShow (resources, skins, settings), which starts
 * TimerInit, whose handler opens the data, applies the remembered window state, runs the login,
 * builds the object menu and emits Ready; m_stage lets each step run only after the one before it.
 * Object buttons carry their key and type, and clicking one opens one child per title, with a
 * matching tab in MDITab. closeEvent closes the children first, then runs FormClose and
 * FormDestroy once; the session pointer is shared by all of these steps.
 */
#include "UMain.h"

#include "UMainInternal.h"

#include "DTools.h"
#include "UAbout.h"
#include "UCatalogue.h"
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
#include "USM.h"
#include "USelectSkin.h"
#include "USplash.h"
#include "UToolkit.h"
#include "UView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibrary>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace mainwindow;

namespace {

// Booleans of the settings file: "1" and "0"; a text is read as an integer,
// non-zero meaning true.
bool ReadBool(const QSettings& settings, const QString& key, bool defaultValue) {
    const QVariant v = settings.value(key);
    if (!v.isValid())
        return defaultValue;
    bool ok = false;
    // Trimmed before parsing, so " 1" reads as true; a text such as "yes" fails toInt and gives
    // the default, not false.
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n != 0 : defaultValue;
}

} // namespace

// The session stays the caller's and must outlive the window; the other constructor creates and
// owns its own.
TfrmMain::TfrmMain(TApplicationSession& session, TfrmSplash* splash)
    : m_session(&session), m_splash(splash) {
    FormCreate();
    // The window is registered as the shell only once FormCreate has built its widgets.
    SetShell(this);
}

TfrmMain::TfrmMain(const TStartupOptions& options, TfrmSplash* splash)
    : m_ownSession(std::make_unique<TApplicationSession>(options)), m_session(m_ownSession.get()),
      m_splash(splash) {
    FormCreate();
    SetShell(this);
}

TfrmMain::~TfrmMain() {
    // Hiding the widget later in its destruction moves the focus: the main
    // window's part is gone by then and must not be called.
    disconnect(m_focusFollow);
    // Cleared only when this window is still the registered one, so a newer shell stays in place.
    if (Shell() == this)
        SetShell(nullptr);
    // m_closed is set by closeEvent's shutdown; a window destroyed without closing runs
    // FormDestroy here instead, and never twice.
    if (!m_closed)
        FormDestroy();
}

QString TfrmMain::ApplicationName() const {
    return m_session->ApplicationName();
}

QString TfrmMain::SettingsPath() const {
    // For an application named Sales this is Sales.ini in the generic config folder (~/.config on
    // Linux).
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
           ApplicationName() + QStringLiteral(".ini");
}

QString TfrmMain::MainText(const char* key) const {
    return Language().FormText(this, QLatin1String(key));
}

// --- Status and hints ----------------------------------------------------

void TfrmMain::SetStatusText(const QString& text) {
    // Panel 0 is the message panel; status texts are logged, while hints from ShowHint are not.
    StatusPanels[0]->setText(text);
    LogLine(QStringLiteral("status"), text);
}

QString TfrmMain::StatusText() const {
    return StatusPanels[0]->text();
}

void TfrmMain::ShowHint(const QString& hint) {
    // Hints may hold HTML; the label gets it as plain text.
    StatusPanels[0]->setText(HTML2Text(hint));
}

bool TfrmMain::event(QEvent* event) {
    // The window manager's frame is known only some time after the window is
    // shown: the window is kept on the screen once more with it.
    if (!m_placedWithFrame && m_shown &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
         event->type() == QEvent::WindowActivate) &&
        frameGeometry().size() != size()) {
        // Set before PlaceOnScreen, so the move or resize it causes does not place the window
        // again.
        m_placedWithFrame = true;
        PlaceOnScreen(false);
    }
    if (event->type() == QEvent::StatusTip) {
        ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
        // Handled here so that QMainWindow's own status-tip handling does not also take the tip.
        return true;
    }
    return QMainWindow::event(event);
}

void TfrmMain::UpdateActionStates() {
    QWidget* focus = QApplication::focusWidget();
    IDataSetActionTarget* target = FindDataSetActionTarget(focus);
    if (!target && MDIArea && MDIArea->activeSubWindow())
        target = FindDataSetActionTarget(MDIArea->activeSubWindow()->widget());
    // The nine data set actions follow TDataSetAction by index; with no target under the focus or
    // in the active child, all are disabled.
    for (int i = 0; i < 9; ++i)
        actDataSet[i]->setEnabled(target &&
                                  target->DataSetActionEnabled(static_cast<TDataSetAction>(i)));
    // The four edit actions are judged on the focused widget alone.
    for (int i = 0; i < 4; ++i)
        actEdit[i]->setEnabled(EditActionEnabled(focus, static_cast<TEditAction>(i)));
}

// --- Start-up sequence ---------------------------------------------------

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // showEvent comes again after each hide or restore; only the first starts the sequence.
    if (m_shown)
        return;
    m_shown = true;
    // Kept on its screen as shown; once more when the window manager's frame
    // is known (event()).
    PlaceOnScreen(false);
    // The sequence starts once the window is on the screen.
    QMetaObject::invokeMethod(
        this, [this] { FormShow(); }, Qt::QueuedConnection);
}

void TfrmMain::CloseSplash() {
    if (m_splash)
        m_splash->close();
}

void TfrmMain::FailAndClose(const QString& message) {
    LogLine(QStringLiteral("startup"), QStringLiteral("failed: ") + message);
    m_startFailed = true;
    // The splash is closed before the error box is shown.
    CloseSplash();
    ShowError(message);
    close();
}

void TfrmMain::FormShow() {
    // FormShow runs only from Created; any later call does nothing.
    if (m_stage != TStage::Created)
        return;
    m_stage = TStage::Loading;
    SetStatusText(MainText("msgLoading"));
    if (m_session->LocateResources().isEmpty()) {
        // The bare runtime is no application.
        CloseSplash();
        close();
        return;
    }

    QString version;
    try {
        m_session->OpenResources();
        version = dmApplication().GetParam(psCommon, QStringLiteral("Version"), QString());
        setWindowTitle(windowTitle() + u' ' + version);

        // Skins come before LoadSettings, which looks for the remembered skin's file in the folder
        // that SetupSkins sets.
        SetupSkins();
        LoadSettings();
    } catch (const ERuntimeError& e) {
        FailAndClose(e.message());
        return;
    }
    m_stage = TStage::Waiting;
    // TimerInit's delay comes from the options; TimerInitTimer continues only while the stage is
    // still Waiting.
    TimerInit->start(m_session->Options().InitInterval);
}

void TfrmMain::TimerInitTimer() {
    TimerInit->stop();
    // A timer that fires after a failure or a close finds another stage and stops here.
    if (m_stage != TStage::Waiting)
        return;
    CloseSplash();
    m_stage = TStage::UpdatingData;
    try {
        m_session->LocateData(MainText("SharedDatabases"));
        SetStatusText(MainText("msgDBUpdate"));
        m_session->SynchronizeAndOpenData();
    } catch (const ERuntimeError& e) {
        FailAndClose(e.message());
        return;
    }

    // SavedWindowState is 0 to 2, as LoadSettings reads it: 1 minimized, 2 maximized, anything
    // else the window as it is.
    switch (SavedWindowState) {
    case 1:
        showMinimized();
        break;
    case 2:
        showMaximized();
        break;
    default:
        break;
    }
    // From here on SaveSettings writes the window's own state instead of the remembered one.
    m_windowStateApplied = true;
    setEnabled(true);

    m_stage = TStage::Login;
    SetStatusText(MainText("msgLogin"));
    // A login dialog already in m_login is used; otherwise one is created here and owned by the
    // window.
    if (!m_login) {
        m_ownLogin = std::make_unique<TfrmLogin>(this);
        m_login = m_ownLogin.get();
    }
    try {
        if (!m_session->RunLogin(*m_login)) {
            close(); // a cancelled login ends the run without a message
            return;
        }
    } catch (const ERuntimeError& e) {
        FailAndClose(e.message());
        return;
    }

    RunCommand([this] { BuildObjectMenu(); });
    // Ready is emitted only after the object menu is built.
    m_stage = TStage::Ready;
    SetStatusText(MainText("msgReady"));
    emit Ready();
}

// --- Skins ---------------------------------------------------------------

TdmSM& TfrmMain::dmSM() {
    if (!m_sm) {
        // Created on first use; the flag is true when a resource database was named in the
        // start-up options.
        m_ownSM = std::make_unique<TdmSM>(!m_session->Options().ResourceArgument.isEmpty());
        m_sm = m_ownSM.get();
    }
    return *m_sm;
}

void TfrmMain::SetupSkins() {
    TdmSM& module = dmSM();
    // Skins can be chosen only when SkinSelectable is exactly 1; otherwise the action is hidden
    // and the skin folder is left unset.
    if (dmApplication().GetIntParam(psWindows, QStringLiteral("SkinSelectable"), 0) != 1) {
        actChangeSkin->setVisible(false);
        return;
    }
    bool beside = true;
    // beside comes back false for the installed runtime's shared folder; only a folder beside the
    // runtime gets the default skin copied in.
    module.SkinManager.SkinDirectory = SkinFolder(m_session->Options().ExecutablePath,
                                                  QCoreApplication::applicationDirPath(), &beside);
    // The folder is not created: without it the copy fails silently. The
    // installed runtime's shared folder is left as the package made it.
    if (beside && !module.DefaultSkinFile.isEmpty())
        CopyFileTo(module.DefaultSkinFile,
                   module.SkinManager.SkinDirectory + QLatin1String(DefaultSkinName));
    actChangeSkin->setVisible(true);
}

void TfrmMain::actChangeSkinExecute() {
    ShowSkinChooser(dmSM().SkinManager, &Language(), this);
}

// --- Settings ------------------------------------------------------------

void TfrmMain::LoadSettings() {
    QSettings settings(SettingsPath(), QSettings::IniFormat);
    const QString key = QStringLiteral("Software/") + ApplicationName() + u'/';
    bool ok = false;
    const int state = settings.value(key + objectName() + QStringLiteral("/WindowState"), 0)
                          .toString()
                          .toInt(&ok);
    // The key is "Software/<application>/<objectName>/WindowState"; "2" gives maximized, while "7"
    // or an unreadable text gives 0.
    SavedWindowState = ok && state >= 0 && state <= 2 ? quint8(state) : 0;
    actShowStatusBar->setChecked(
        ReadBool(settings, key + QStringLiteral("Settings/ShowStatusBar"), true));
    actShowHomePage->setChecked(
        ReadBool(settings, key + QStringLiteral("Settings/ShowHomePage"), true));
    // The remembered skin is taken only when its file is in the skin folder.
    TSkinManager& skins = dmSM().SkinManager;
    const QString skinName =
        settings.value(key + QStringLiteral("Settings/SkinName"), skins.SkinName()).toString();
    const QString skinFile = skins.SkinFile(skinName);
    // The shared temporary folder holds no skin of the user's.
    if (skinName != skins.SkinName() && skins.SkinDirectory != TempFolder() &&
        !skinFile.isEmpty() && QFileInfo(skinFile).isFile())
        skins.SetSkinName(skinName);
    // The status bar follows the loaded setting, as actShowStatusbarExecute makes it do later.
    StatusBar->setVisible(actShowStatusBar->isChecked());
    // FormDestroy writes the settings back only after this point.
    m_settingsLoaded = true;
}

void TfrmMain::SaveSettings() {
    QSettings settings(SettingsPath(), QSettings::IniFormat);
    const QString key = QStringLiteral("Software/") + ApplicationName() + u'/';
    // Until the remembered state is applied (the data database opened), the
    // window shows the design's state, not the user's: the remembered one stays.
    int state = SavedWindowState;
    // Minimized is tested first: a window both minimized and maximized is saved as 1.
    if (m_windowStateApplied)
        state = windowState() & Qt::WindowMinimized   ? 1
                : windowState() & Qt::WindowMaximized ? 2
                                                      : 0;
    settings.setValue(key + objectName() + QStringLiteral("/WindowState"), state);
    // Booleans are written as "1" and "0", which ReadBool reads back.
    settings.setValue(key + QStringLiteral("Settings/ShowStatusBar"),
                      actShowStatusBar->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    settings.setValue(key + QStringLiteral("Settings/ShowHomePage"),
                      actShowHomePage->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    // An empty skin name is not written, so the remembered skin stays.
    if (m_sm && !m_sm->SkinManager.SkinName().isEmpty())
        settings.setValue(key + QStringLiteral("Settings/SkinName"), m_sm->SkinManager.SkinName());
    settings.sync();
}

// --- Closing -------------------------------------------------------------

void TfrmMain::closeEvent(QCloseEvent* event) {
    // Each form settles its record first; one that stays open keeps the program open.
    if (!m_closed && MDIArea) {
        // Each child gets a close event; one that refuses stays in the list, and the check below
        // sees it.
        MDIArea->closeAllSubWindows();
        if (!MDIArea->subWindowList().isEmpty()) {
            // A form whose running script is being stopped closes once the
            // script has unwound; the program closes after it.
            for (QMdiSubWindow* window : MDIArea->subWindowList())
                if (auto* form = qobject_cast<TfrmForm*>(window->widget());
                    form && form->ClosePending())
                    connect(
                        window, &QObject::destroyed, this, [this] { close(); },
                        Qt::QueuedConnection);
            // Ignoring the event keeps the main window open while any child remains.
            event->ignore();
            return;
        }
    }
    if (!m_closed) {
        // m_closed makes this shutdown run once and tells the destructor not to run FormDestroy
        // again.
        m_closed = true;
        m_stage = TStage::Closing;
        FormClose();
        FormDestroy();
    }
    event->accept();
}

void TfrmMain::FormClose() {
    m_session->DropGlobalVars();
    // Stopping TimerInit here keeps a pending start-up step from running during shutdown.
    TimerInit->stop();
    // Publishing needs m_pub and an open connection; otherwise closing goes on without it.
    if (!m_pub || !m_session->ADOConnection.Connected())
        return;
    try {
        if (dmApplication().GetIntParam(psCommon, QStringLiteral("OrvPub"), 0) == 1)
            m_pub->exec();
    } catch (const ERuntimeError& e) {
        LogLine(QStringLiteral("shutdown"), e.message());
    }
}

void TfrmMain::FormDestroy() {
    if (m_sm)
        m_sm->DeleteDefaultSkinFile();
    // Settings are written only when they were read: an early exit must not
    // replace the user's settings by the design's.
    if (m_settingsLoaded) {
        SaveSettings();
        m_settingsLoaded = false;
    }
    // Reached from the destructor too, where closeEvent did not close the children: they go before
    // the session that they use.
    MDIArea->closeAllSubWindows();
    m_session->Close();
    LogLine(QStringLiteral("shutdown"), QStringLiteral("closed"));
}

// --- Tab strip and actions -----------------------------------------------

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == MDITab && event->type() == QEvent::MouseButtonPress)
        MDITabMouseDown(static_cast<QMouseEvent*>(event)->position().toPoint());
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::MDITabMouseDown(const QPoint& position) {
    TabMousePoint = position;
}

void TfrmMain::MDITabChange() {
    // The change is handled through TimerTabChange, not at once.
    TimerTabChange->start();
}

void TfrmMain::TimerTabChangeTimer() {
    TimerTabChange->stop();
    QMdiSubWindow* active = MDIArea->activeSubWindow();
    // When a form becomes the active child and the home page option is on, the ribbon switches to
    // the Home tab.
    if (active && active->widget() && active->widget()->inherits("TfrmForm") &&
        actShowHomePage->isChecked())
        pcMenubar->setCurrentWidget(tsHome);
}

void TfrmMain::actCloseExecute() {
    const int index = MDITab->tabAt(TabMousePoint);
    // tabAt gives -1 when the recorded point is on no tab.
    if (index < 0)
        return;
    if (auto* window = qobject_cast<QMdiSubWindow*>(MDITab->tabData(index).value<QObject*>()))
        window->close();
}

void TfrmMain::actAboutExecute() {
    if (m_about)
        m_about->Execute();
}

void TfrmMain::actShowStatusbarExecute() {
    StatusBar->setVisible(actShowStatusBar->isChecked());
}

// --- Object menu and child windows ---------------------------------------

bool TfrmMain::IsPdfReaderInstalled() {
    // Reports are shown by Qt's PDF viewer: it is there when its module loads
    // ($ORV_PDF_VIEWER=0 makes it count as absent).
    if (qEnvironmentVariable("ORV_PDF_VIEWER") == u"0")
        return false;
    // Loaded once per process and cached; the variable above is still checked on each call.
    static const bool installed = [] {
        // With version 6, QLibrary looks for the versioned library name, such as
        // libQt6PdfWidgets.so.6 on Linux.
        QLibrary viewer(QStringLiteral("Qt6PdfWidgets"), 6);
        return viewer.load();
    }();
    return installed;
}

void TfrmMain::BuildObjectMenu() {
    // Entries come in query order; a new category tab starts whenever an entry's category differs
    // from the entry before it.
    const QList<TObjectMenuEntry> entries = m_session->Catalogue().ObjectMenu(
        m_session->Login.AllRights, m_session->Login.CurrentProfile);
    const bool pdf = IsPdfReaderInstalled();
    bool reportLeftOut = false;
    QString previous;
    QWidget* tab = nullptr;
    QHBoxLayout* row = nullptr;
    for (const TObjectMenuEntry& entry : entries) {
        const QString& category = entry.Category;
        if (category != previous) {
            auto* sheet = new TTabSheet;
            sheet->setObjectName(QStringLiteral("tsCategory%1").arg(pcMenubar->count()));
            pcMenubar->addTab(sheet, QString());
            sheet->SetCaption(category);
            // The row starts as grip, divider, stretch; the buttons are inserted before the
            // divider.
            row = (new TRibbonStrip(sheet))->Row();
            auto* grip = new QFrame(sheet);
            grip->setFixedWidth(7);
            grip->setFrameShape(QFrame::StyledPanel);
            row->addWidget(grip);
            auto* divider = new QFrame(sheet);
            divider->setObjectName(QStringLiteral("divider"));
            divider->setFrameShape(QFrame::VLine);
            divider->setFixedWidth(4);
            row->addWidget(divider);
            row->addStretch(1);
            tab = sheet;
            previous = category;
        }
        const int type = entry.Type;
        // Reports (type 2) are left out when the PDF viewer is absent, after their category's tab
        // exists, so a category with reports only gets an empty tab.
        if (type == 2 && !pdf) {
            reportLeftOut = true;
            continue;
        }
        // previous starts empty, so entries with an empty category before any other category have
        // no tab and are dropped.
        if (!tab)
            continue;
        const int key = entry.Key;
        auto* button = new QToolButton(tab);
        button->setText(entry.Caption);
        // The key goes into Tag and the type into ImageIndex; ObjectButtonClick and OpenObjectById
        // read them back.
        WritePublishedProperty(button, QStringLiteral("Tag"), key);
        button->setProperty("ImageIndex", type);
        button->setFixedWidth(105);
        button->setMinimumHeight(70);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(kImageSize, kImageSize));
        button->setAutoRaise(true);
        ShowElidedCaptionAsTip(button);
        QPixmap picture;
        if (!entry.Icon.isEmpty()) {
            // The stored picture is decoded from memory: by its extension's
            // format first, then by its content.
            QString format = entry.IconType.trimmed();
            // An IconType of ".png" becomes "png"; an unknown or empty format falls back to
            // detecting the picture's format from its bytes.
            if (format.startsWith(u'.'))
                format.remove(0, 1);
            if (format.isEmpty() ||
                !picture.loadFromData(entry.Icon, format.toLatin1().constData()))
                picture.loadFromData(entry.Icon);
            if (!picture.isNull())
                picture = picture.scaled(kImageSize, kImageSize, Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation);
        }
        // A button without a picture that decodes gets the built-in icon for its object type.
        button->setIcon(picture.isNull() ? BuiltInIcon(ObjectTypeImage(type)) : QIcon(picture));
        connect(button, &QToolButton::clicked, this,
                [this, button] { RunCommand([this, button] { ObjectButtonClick(button); }); });
        // The buttons come in query order, before the divider.
        row->insertWidget(row->count() - 2, button);
    }
    pcMenubar->setCurrentWidget(tsHome);
    if (reportLeftOut)
        ShowError(Language().FormText(this, QStringLiteral("msgNoAcrobatReader"),
                                      QStringLiteral("msgNoAcrobatReader")));
}

void TfrmMain::ObjectButtonClick(QToolButton* button) {
    OpenObject(ReadPublishedProperty(button, QStringLiteral("Tag")).toInt(),
               button->property("ImageIndex").toInt(), button->text());
}

QObject* TfrmMain::OpenObject(int key, int type, const QString& caption) {
    return OpenObjectWindow(key, type, caption);
}

QWidget* TfrmMain::OpenObjectWindow(int key, int type, const QString& caption) {
    // Set before the lookup, even when no window opens.
    m_currentObjectId = key;
    // The title is the object type's text and the caption: type 1 with caption Orders gives
    // "<object1 text> : Orders", or "1 : Orders" when the language has no "object1".
    const QString title =
        Language().FormText(this, QStringLiteral("object") + QString::number(type),
                            QString::number(type)) +
        QStringLiteral(" : ") + caption;
    // One child per title: an open one is activated and brought into view instead of opening
    // another.
    for (QMdiSubWindow* window : MDIArea->subWindowList())
        if (window->windowTitle() == title) {
            if (qobject_cast<TfrmForm*>(window->widget()) && actShowHomePage->isChecked())
                pcMenubar->setCurrentWidget(tsHome);
            MDIArea->setActiveSubWindow(window);
            window->raise();
            BringIntoView(window);
            return window->widget();
        }
    QWidget* child = nullptr;
    switch (type) {
    case 0:
        // Forms take their own path, which places and registers their window itself.
        return OpenFormWindow(key, title);
    case 1:
        child = new TfrmView(*m_session, key);
        break;
    case 2:
        child = new TfrmReport(*m_session, key);
        break;
    case 3:
        child = new TfrmQStat(*m_session, key);
        break;
    default:
        // Unknown types open nothing.
        return nullptr;
    }
    // The child's own size is its designed one; the frame takes it once it
    // is laid out, so that the bounds kept before fitting are the designed ones.
    const QSize design = child->size();
    QMdiSubWindow* window = MDIArea->addSubWindow(child);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowIcon(BuiltInIcon(ObjectTypeImage(type)));
    window->setWindowTitle(title);
    child->setWindowTitle(title);
    window->show();
    // Window size minus the child's laid-out size plus its designed size: a 420x330 frame around a
    // 400x300 child designed at 600x400 becomes 620x430.
    window->resize(window->size() - child->size() + design);
    PlaceNewChild(window);
    // MDI children start expanded.
    if (auto* mdiChild = qobject_cast<TfrmMDIChild*>(child); mdiChild && !mdiChild->Expanded())
        mdiChild->ToggleExpanded();
    AddToTabStrip(window);
    if (type == 0 && actShowHomePage->isChecked())
        pcMenubar->setCurrentWidget(tsHome);
    LogLine(QStringLiteral("open"), title);
    return child;
}

QWidget* TfrmMain::OpenFormWindow(int key, const QString& title) {
    TfrmForm* form =
        OpenFormInArea(*MDIArea, std::make_unique<TFormSession>(*m_session, key), title);
    // OpenFormInArea returns null when the form could not be opened; nothing is placed then.
    if (!form)
        return nullptr;
    QMdiSubWindow* window = form->SubWindow();
    window->setWindowIcon(BuiltInIcon(ObjectTypeImage(0)));
    PlaceNewChild(window);
    AddToTabStrip(window);
    if (actShowHomePage->isChecked())
        pcMenubar->setCurrentWidget(tsHome);
    LogLine(QStringLiteral("open"), title);
    return form;
}

void TfrmMain::AddToTabStrip(QWidget* window) {
    // Ctrl+F4 is the main window's key for closing the active child: the
    // child's own menu giving it too would make the key ambiguous, and dead.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(window); frame && frame->systemMenu())
        for (QAction* action : frame->systemMenu()->actions()) {
            QList<QKeySequence> keys = action->shortcuts();
            if (keys.removeAll(QKeySequence(Qt::CTRL | Qt::Key_F4)) > 0)
                action->setShortcuts(keys);
        }
    // Blocked so that adding and selecting the tab does not emit the tab bar's change signals.
    QSignalBlocker block(MDITab);
    const int index = MDITab->addTab(window->windowTitle());
    MDITab->setTabData(index, QVariant::fromValue<QObject*>(window));
    MDITab->setCurrentIndex(index);
    // The tab is found by the window pointer in its data, not by index, since other tabs may be
    // removed in the meantime.
    connect(window, &QObject::destroyed, MDITab, [this](QObject* gone) {
        for (int i = 0; i < MDITab->count(); ++i)
            if (MDITab->tabData(i).value<QObject*>() == gone) {
                MDITab->removeTab(i);
                break;
            }
    });
    connect(window, &QWidget::windowTitleChanged, MDITab, [this, window](const QString& title) {
        for (int i = 0; i < MDITab->count(); ++i)
            if (MDITab->tabData(i).value<QObject*>() == window)
                MDITab->setTabText(i, title);
    });
}

QObject* TfrmMain::OpenObjectById(int key, int type) {
    QString caption;
    // Page 0 is skipped; the search ends at the first button with the same key and type, and an
    // empty caption is used when none matches.
    for (int page = 1; page < pcMenubar->count() && caption.isEmpty(); ++page)
        for (QToolButton* button : pcMenubar->widget(page)->findChildren<QToolButton*>())
            if (ReadPublishedProperty(button, QStringLiteral("Tag")).toInt() == key &&
                button->property("ImageIndex").isValid() &&
                button->property("ImageIndex").toInt() == type) {
                caption = button->text();
                break;
            }
    return OpenObject(key, type, caption);
}

QObject* TfrmMain::OpenFormByTable(const QString& table, int recordKey) {
    if (table.isEmpty())
        return nullptr;
    const TResourceCatalogue::TFormRef form = m_session->Catalogue().FormByTable(table);
    QObject* window = OpenObject(form.Key, 0, form.Caption);
    // The record is looked up only when the window opened is a form.
    if (auto* opened = qobject_cast<TfrmForm*>(window)) {
        RunCommand([&] {
            opened->ADOTable.First();
            opened->ADOTable.Locate(recordKey);
        });
    }
    return window;
}

void TfrmMain::SetStatusPanel(int panel, const QString& text) {
    // Only panels 0 to 2 exist; other indices are ignored.
    if (panel >= 0 && panel < 3)
        StatusPanels[panel]->setText(text);
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!MDIArea)
        return;
    for (QMdiSubWindow* window : MDIArea->subWindowList())
        if (auto* child = qobject_cast<TfrmMDIChild*>(window->widget()))
            child->FitToFrame();
}
