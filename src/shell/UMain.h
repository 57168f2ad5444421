#pragma once

#include "USession.h"
#include "UShell.h"

#include <QMainWindow>
#include <QPoint>
#include <QStringList>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QMdiArea;
class QMenu;
class QStatusBar;
class QTabBar;
class QTabWidget;
class QTimer;
class QToolButton;
class TfrmAbout;
class TfrmLogin;
class TfrmPub;
class TfrmSplash;
class TdmSM;

// The main window: an MDI frame with the ribbon, the tab strip of the child
// windows and the status bar. It runs the steps of the application session in
// the start-up sequence and shows their progress; the session holds the
// connections, the login state and the global variables.
class TfrmMain : public QMainWindow, public IShell {
    Q_OBJECT

public:
    // The window of the session built by the program entry.
    explicit TfrmMain(TApplicationSession& session, TfrmSplash* splash = nullptr);
    // A window with a session of its own (tests and benchmarks).
    explicit TfrmMain(const TStartupOptions& options, TfrmSplash* splash = nullptr);
    ~TfrmMain() override;

    // The windows the program entry creates after this one.
    void SetInformationWindow(TfrmPub* pub) { m_pub = pub; }
    void SetAboutWindow(TfrmAbout* about) { m_about = about; }
    void SetLoginDialog(TfrmLogin* login) { m_login = login; }
    // The skin module the program entry created; without one the window
    // creates its own when it is shown.
    void SetSkinModule(TdmSM* skins) { m_sm = skins; }
    TdmSM& dmSM();

    TApplicationSession& Session() { return *m_session; }
    TdmApplication& dmApplication() { return m_session->dmApplication(); }

    // Components, named as the language table and the scripts address them.
    QTabWidget* pcMenubar = nullptr;
    QWidget* tsFile = nullptr;
    QWidget* tsHome = nullptr;
    QMenu* ppFile = nullptr;
    QTabBar* MDITab = nullptr;
    QMenu* ppMDITab = nullptr;
    QMdiArea* MDIArea = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusPanels[3] = {nullptr, nullptr, nullptr};
    QTimer* TimerInit = nullptr;
    QTimer* TimerTabChange = nullptr;
    QCheckBox* cbShowHomePage = nullptr;
    QCheckBox* cbShowStatusBar = nullptr;

    QAction* actPrint = nullptr;
    QAction* actPrintSetup = nullptr;
    QAction* actChangeSkin = nullptr;
    QAction* actClose = nullptr;
    QAction* actAbout = nullptr;
    QAction* actQuit = nullptr;
    QAction* actShowStatusBar = nullptr;
    QAction* actShowHomePage = nullptr;
    QAction* actDataSet[9] = {}; // First, Prev, Next, Last, Insert, Edit, Delete, Post, Cancel
    QAction* actEdit[4] = {};    // Copy, Paste, Cut, Undo

    quint8 SavedWindowState = 0;
    QPoint TabMousePoint;

    // Where the start-up sequence is.
    enum class TStage { Created, Loading, Waiting, UpdatingData, Login, Ready, Closing };
    TStage Stage() const { return m_stage; }
    // The start-up sequence ended on an error.
    bool StartFailed() const { return m_startFailed; }

    // The paths chosen by the start-up sequence.
    const QString& ResourcePath() const { return m_session->ResourcePath(); }
    const QString& DataPath() const { return m_session->DataPath(); }
    // The base name of the executable: the application's name.
    QString ApplicationName() const;
    // The per-user settings file of the application.
    QString SettingsPath() const;

    // Shows a text in status panel 0 (and writes it to the log).
    void SetStatusText(const QString& text);
    QString StatusText() const;

    // The object menu and the child windows.
    void BuildObjectMenu();
    void ObjectButtonClick(QToolButton* button);
    QWidget* OpenObjectWindow(int key, int type, const QString& caption);
    static bool IsPdfReaderInstalled();

    // The key of the object the menu opened last.
    int CurrentObjectId() const { return m_currentObjectId; }

    // IShell
    QObject* OpenObject(int key, int type, const QString& caption) override;
    QObject* OpenObjectById(int key, int type) override;
    QObject* OpenFormByTable(const QString& table, int recordKey) override;
    void SetStatusPanel(int panel, const QString& text) override;
    QStringList* GlobalVars() override { return m_session->GlobalVars(); }

    // The steps of the start-up sequence, public for the tests that drive them.
    void FormShow();
    void TimerInitTimer();
    void SetupSkins();
    void LoadSettings();
    void SaveSettings();

signals:
    // The start-up sequence reached "ready".
    void Ready();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    void FormDestroy();
    void BuildActions();
    void BuildRibbon();
    void BuildKeys();
    // Keeps the window on its screen (centring it first when asked).
    void PlaceOnScreen(bool centre);
    void ShowFileMenu();
    void BuildHomeTab();
    QWidget* BuildGroup(const QString& labelName, const QList<QAction*>& actions,
                        QWidget* extra = nullptr);
    void BuildStatusBar();
    void ShowHint(const QString& hint);
    void UpdateActionStates();
    void CloseSplash();
    void FailAndClose(const QString& message);
    QString MainText(const char* key) const;

    void MDITabMouseDown(const QPoint& position);
    void MDITabChange();
    void TimerTabChangeTimer();
    void actCloseExecute();
    void actAboutExecute();
    void actShowStatusbarExecute();
    void actChangeSkinExecute();

    void AddToTabStrip(QWidget* window);
    QWidget* OpenFormWindow(int key, const QString& title);
    int m_currentObjectId = 0;
    std::unique_ptr<TApplicationSession> m_ownSession;
    TApplicationSession* m_session;
    TfrmSplash* m_splash;
    TfrmPub* m_pub = nullptr;
    TfrmAbout* m_about = nullptr;
    TfrmLogin* m_login = nullptr;
    std::unique_ptr<TfrmLogin> m_ownLogin;
    TdmSM* m_sm = nullptr;
    std::unique_ptr<TdmSM> m_ownSM;
    TStage m_stage = TStage::Created;
    bool m_shown = false;
    bool m_settingsLoaded = false;
    bool m_windowStateApplied = false;
    bool m_placedWithFrame = false;
    bool m_closed = false;
    bool m_startFailed = false;
    int m_lastFileTab = 1;
    QTimer* m_actionUpdate = nullptr;
    // The application's focus changes, followed until the window's own part is destroyed.
    QMetaObject::Connection m_focusFollow;
};
