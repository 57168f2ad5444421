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
#include "UJetImport.h"
#include "ULang.h"
#include "ULog.h"
#include "ULogin.h"
#include "UMDIChild.h"
#include "UPub.h"
#include "UQStat.h"
#include "UReflection.h"
#include "UReport.h"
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
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n != 0 : defaultValue;
}

QString WithExtension(const QString& path, const QString& extension) {
    const QFileInfo info(path);
    return info.dir().filePath(info.completeBaseName() + extension);
}

} // namespace

QString ResourceDatabasePath(const TStartupOptions& options) {
    if (!options.ResourceArgument.isEmpty())
        return options.ResourceArgument;
    const QFileInfo exe(options.ExecutablePath);
    if (exe.fileName() == QLatin1String(RuntimeFileName))
        return {};
    const QString beside = WithExtension(exe.absoluteFilePath(), QStringLiteral(".res"));
    if (QFileInfo::exists(beside))
        return beside;
    return SpecialFolder(CSIDL_COMMON_APPDATA) + PathDelim + QFileInfo(beside).fileName();
}

QString DataDatabasePath(const TStartupOptions& options, const QString& resourcePath, bool shared,
                         const QString& sharedFolder) {
    const QFileInfo exe(options.ExecutablePath);
    // Started as the bare runtime on a named resource database, the data
    // database lies beside that file: one beside the runtime itself would be
    // shared by every application started that way.
    QString path;
    if (exe.fileName() == QLatin1String(RuntimeFileName) && !options.ResourceArgument.isEmpty())
        path = WithExtension(QFileInfo(resourcePath).absoluteFilePath(), QStringLiteral(".db"));
    else
        path = WithExtension(exe.absoluteFilePath(), QStringLiteral(".db"));
    if (shared) {
        const QString folder = NormalizeFolder(SpecialFolder(CSIDL_COMMON_DOCUMENTS) + PathDelim +
                                               sharedFolder + PathDelim);
        QDir().mkpath(folder); // a failure shows when the file is opened
        path = folder + QFileInfo(path).fileName();
    }
    return path;
}

void ValidateResourceDatabase(TConnection& connection, const TdmApplication& parameters) {
    // A database without the parameter table is no application.
    if (!connection.GetTableNames().contains(QStringLiteral("T_APPLICATION"),
                                             Qt::CaseInsensitive) ||
        parameters.GetIntParam(psWindows, QStringLiteral("RUNTIME"), 0) != 1)
        throw ERuntimeError(
            Language().SectionText(QStringLiteral("frmMain"), QStringLiteral("msgResDBNotValid")));
}

TfrmMain::TfrmMain(const TStartupOptions& options, TfrmSplash* splash)
    : m_options(options), m_splash(splash), m_application(ADOConnection), m_fields(ADOConnection),
      m_dbUpdate(ADOConnection, ADOConnectionData) {
    FormCreate();
    SetShell(this);
}

TfrmMain::~TfrmMain() {
    if (Shell() == this)
        SetShell(nullptr);
    if (!m_closed)
        FormDestroy();
}

QString TfrmMain::ApplicationName() const {
    return QFileInfo(m_options.ExecutablePath).completeBaseName();
}

QString TfrmMain::SettingsPath() const {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
           ApplicationName() + QStringLiteral(".ini");
}

QString TfrmMain::MainText(const char* key) const {
    return Language().FormText(this, QLatin1String(key));
}

// --- Status and hints ----------------------------------------------------

void TfrmMain::SetStatusText(const QString& text) {
    StatusPanels[0]->setText(text);
    LogLine(QStringLiteral("status"), text);
}

QString TfrmMain::StatusText() const {
    return StatusPanels[0]->text();
}

void TfrmMain::ShowHint(const QString& hint) {
    StatusPanels[0]->setText(HTML2Text(hint));
}

bool TfrmMain::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TfrmMain::UpdateActionStates() {
    QWidget* focus = QApplication::focusWidget();
    IDataSetActionTarget* target = FindDataSetActionTarget(focus);
    if (!target && MDIArea && MDIArea->activeSubWindow())
        target = FindDataSetActionTarget(MDIArea->activeSubWindow()->widget());
    for (int i = 0; i < 9; ++i)
        actDataSet[i]->setEnabled(target &&
                                  target->DataSetActionEnabled(static_cast<TDataSetAction>(i)));
    for (int i = 0; i < 4; ++i)
        actEdit[i]->setEnabled(EditActionEnabled(focus, static_cast<TEditAction>(i)));
}

// --- Start-up sequence ---------------------------------------------------

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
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
    CloseSplash();
    ShowError(message);
    close();
}

void TfrmMain::FormShow() {
    if (m_stage != TStage::Created)
        return;
    m_stage = TStage::Loading;
    SetStatusText(MainText("msgLoading"));
    ADOConnection.Close();
    ADOConnection.SetExclusive(true);
    // The resource database is only read.
    ADOConnection.SetReadOnly(true);

    m_resourcePath = ResourceDatabasePath(m_options);
    if (m_resourcePath.isEmpty()) {
        // The bare runtime is no application.
        LogLine(QStringLiteral("startup"), QStringLiteral("no resource database named"));
        CloseSplash();
        close();
        return;
    }
    LogLine(QStringLiteral("startup"), QStringLiteral("resource database: ") + m_resourcePath);
    ADOConnection.SetDataSource(m_resourcePath);

    QString version;
    try {
        OpenResourceDatabase(ADOConnection);
        ValidateResourceDatabase(ADOConnection, m_application);
        version = m_application.GetParam(psCommon, QStringLiteral("Version"), QString());
        setWindowTitle(windowTitle() + u' ' + version);

        // Skins are not offered yet: the File menu has no skin choice.
        actChangeSkin->setVisible(false);
        LoadSettings();
    } catch (const ERuntimeError& e) {
        FailAndClose(e.message());
        return;
    }
    m_stage = TStage::Waiting;
    TimerInit->start(m_options.InitInterval);
}

void TfrmMain::TimerInitTimer() {
    TimerInit->stop();
    if (m_stage != TStage::Waiting)
        return;
    CloseSplash();
    m_stage = TStage::UpdatingData;
    try {
        m_dataPath =
            DataDatabasePath(m_options, m_resourcePath,
                             m_application.GetIntParam(psWindows, QStringLiteral("setup"), 0) == 1,
                             MainText("SharedDatabases"));
        LogLine(QStringLiteral("startup"), QStringLiteral("data database: ") + m_dataPath);
        ADOConnectionData.Close();
        ADOConnectionData.SetExclusive(true);
        ADOConnectionData.SetDataSource(m_dataPath);

        SetStatusText(MainText("msgDBUpdate"));
        m_dbUpdate.SynchronizeDataSchema();
        ADOConnectionData.Open();
    } catch (const ERuntimeError& e) {
        FailAndClose(e.message());
        return;
    }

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
    setEnabled(true);

    m_stage = TStage::Login;
    SetStatusText(MainText("msgLogin"));
    if (!m_login) {
        m_ownLogin = std::make_unique<TfrmLogin>(this);
        m_login = m_ownLogin.get();
    }
    try {
        if (!RunLogin(*m_login, ADOConnection, ADOConnectionData, m_application)) {
            close(); // a cancelled login ends the run without a message
            return;
        }
    } catch (const ERuntimeError& e) {
        FailAndClose(e.message());
        return;
    }

    RunCommand([this] { BuildObjectMenu(); });
    m_stage = TStage::Ready;
    SetStatusText(MainText("msgReady"));
    emit Ready();
}

// --- Settings ------------------------------------------------------------

void TfrmMain::LoadSettings() {
    QSettings settings(SettingsPath(), QSettings::IniFormat);
    const QString key = QStringLiteral("Software/") + ApplicationName() + u'/';
    bool ok = false;
    const int state = settings.value(key + objectName() + QStringLiteral("/WindowState"), 0)
                          .toString()
                          .toInt(&ok);
    SavedWindowState = ok && state >= 0 && state <= 2 ? quint8(state) : 0;
    actShowStatusBar->setChecked(
        ReadBool(settings, key + QStringLiteral("Settings/ShowStatusBar"), true));
    actShowHomePage->setChecked(
        ReadBool(settings, key + QStringLiteral("Settings/ShowHomePage"), true));
    m_skinName = settings.value(key + QStringLiteral("Settings/SkinName"), m_skinName).toString();
    StatusBar->setVisible(actShowStatusBar->isChecked());
    m_settingsLoaded = true;
}

void TfrmMain::SaveSettings() {
    QSettings settings(SettingsPath(), QSettings::IniFormat);
    const QString key = QStringLiteral("Software/") + ApplicationName() + u'/';
    int state = 0;
    if (windowState() & Qt::WindowMinimized)
        state = 1;
    else if (windowState() & Qt::WindowMaximized)
        state = 2;
    settings.setValue(key + objectName() + QStringLiteral("/WindowState"), state);
    settings.setValue(key + QStringLiteral("Settings/ShowStatusBar"),
                      actShowStatusBar->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    settings.setValue(key + QStringLiteral("Settings/ShowHomePage"),
                      actShowHomePage->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    if (!m_skinName.isEmpty())
        settings.setValue(key + QStringLiteral("Settings/SkinName"), m_skinName);
    settings.sync();
}

// --- Closing -------------------------------------------------------------

void TfrmMain::closeEvent(QCloseEvent* event) {
    // Each form settles its record first; one that stays open keeps the program open.
    if (!m_closed && MDIArea) {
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
            event->ignore();
            return;
        }
    }
    if (!m_closed) {
        m_closed = true;
        m_stage = TStage::Closing;
        FormClose();
        FormDestroy();
    }
    event->accept();
}

void TfrmMain::FormClose() {
    m_globalVars.reset();
    TimerInit->stop();
    if (!m_pub || !ADOConnection.Connected())
        return;
    try {
        if (m_application.GetIntParam(psCommon, QStringLiteral("OrvPub"), 0) == 1)
            m_pub->exec();
    } catch (const ERuntimeError& e) {
        LogLine(QStringLiteral("shutdown"), e.message());
    }
}

void TfrmMain::FormDestroy() {
    // Settings are written only when they were read: an early exit must not
    // replace the user's settings by the design's.
    if (m_settingsLoaded) {
        SaveSettings();
        m_settingsLoaded = false;
    }
    MDIArea->closeAllSubWindows();
    try {
        ADOConnectionData.Close();
        ADOConnection.Close();
    } catch (const ERuntimeError& e) {
        LogLine(QStringLiteral("shutdown"), e.message());
    }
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
    TimerTabChange->start();
}

void TfrmMain::TimerTabChangeTimer() {
    TimerTabChange->stop();
    QMdiSubWindow* active = MDIArea->activeSubWindow();
    if (active && active->widget() && active->widget()->inherits("TfrmForm") &&
        actShowHomePage->isChecked())
        pcMenubar->setCurrentWidget(tsHome);
}

void TfrmMain::actCloseExecute() {
    const int index = MDITab->tabAt(TabMousePoint);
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

const char* const TfrmMain::qrySelectObjects =
    "SELECT CATEGORY, NORDER, 0 as OBJECT_TYPE, PK_FORM AS ID, CAPTION\n"
    "FROM T_FORM, T_SECURITY_FORM, T_SECURITY_PROFIL\n"
    "WHERE PK_FORM=FK_FORM AND PK_PROFIL=FK_PROFIL AND PROFIL=:PROFIL1\n"
    "UNION\n"
    "SELECT CATEGORY, NORDER, 1 as OBJECT_TYPE, PK_VIEW AS ID, CAPTION\n"
    "FROM T_VIEW, T_SECURITY_VIEW, T_SECURITY_PROFIL\n"
    "WHERE FVISIBLE=true AND PK_VIEW=FK_VIEW AND PK_PROFIL=FK_PROFIL AND PROFIL=:PROFIL2\n"
    "UNION\n"
    "SELECT CATEGORY, NORDER, 2 as OBJECT_TYPE, PK_REPORT AS ID, CAPTION\n"
    "FROM T_REPORT, T_SECURITY_REPORT, T_SECURITY_PROFIL\n"
    "WHERE PK_REPORT=FK_REPORT AND PK_PROFIL=FK_PROFIL AND PROFIL=:PROFIL3\n"
    "UNION\n"
    "SELECT CATEGORY, NORDER, 3 as OBJECT_TYPE, PK_QSTAT AS ID, CAPTION\n"
    "FROM T_QSTAT, T_SECURITY_QSTAT, T_SECURITY_PROFIL\n"
    "WHERE PK_QSTAT=FK_QSTAT AND PK_PROFIL=FK_PROFIL AND PROFIL=:PROFIL4\n"
    "ORDER BY 1,2 ASC";

const char* const TfrmMain::qrySelectObjectsAll =
    "SELECT CATEGORY, NORDER, 0 as OBJECT_TYPE, PK_FORM AS ID, CAPTION FROM T_FORM\n"
    "UNION\n"
    "SELECT CATEGORY, NORDER, 1 as OBJECT_TYPE, PK_VIEW AS ID, CAPTION FROM T_VIEW\n"
    "WHERE FVISIBLE=true\n"
    "UNION\n"
    "SELECT CATEGORY, NORDER, 2 as OBJECT_TYPE, PK_REPORT AS ID, CAPTION FROM T_REPORT\n"
    "UNION\n"
    "SELECT CATEGORY, NORDER, 3 as OBJECT_TYPE, PK_QSTAT AS ID, CAPTION FROM T_QSTAT\n"
    "ORDER BY 1,2 ASC";

bool TfrmMain::IsPdfReaderInstalled() {
    // Reports are shown by Qt's PDF viewer: it is there when its module loads
    // ($ORV_PDF_VIEWER=0 makes it count as absent).
    if (qEnvironmentVariable("ORV_PDF_VIEWER") == u"0")
        return false;
    static const bool installed = [] {
        QLibrary viewer(QStringLiteral("Qt6PdfWidgets"), 6);
        return viewer.load();
    }();
    return installed;
}

void TfrmMain::BuildObjectMenu() {
    TQuery menu(ADOConnection);
    if (LoginState().AllRights) {
        menu.SetSQL(QLatin1String(qrySelectObjectsAll));
    } else {
        menu.SetSQL(QLatin1String(qrySelectObjects));
        for (const char* name : {"PROFIL1", "PROFIL2", "PROFIL3", "PROFIL4"})
            menu.SetParam(QLatin1String(name), LoginState().CurrentProfile);
    }
    static const char* const iconQueries[] = {
        "SELECT ICON, ICON_TYPE FROM T_FORM WHERE PK_FORM=:ID",
        "SELECT ICON, ICON_TYPE FROM T_VIEW WHERE PK_VIEW=:ID",
        "SELECT ICON, ICON_TYPE FROM T_REPORT WHERE PK_REPORT=:ID",
        "SELECT ICON, ICON_TYPE FROM T_QSTAT WHERE PK_QSTAT=:ID",
    };
    std::unique_ptr<TQuery> iconQuery[4];
    for (int i = 0; i < 4; ++i) {
        iconQuery[i] = std::make_unique<TQuery>(ADOConnection);
        iconQuery[i]->SetSQL(QLatin1String(iconQueries[i]));
    }
    const bool pdf = IsPdfReaderInstalled();
    bool reportLeftOut = false;
    QString previous;
    QWidget* tab = nullptr;
    QHBoxLayout* row = nullptr;
    for (menu.Open(); !menu.Eof(); menu.Next()) {
        const QString category = menu.AsString(0);
        if (category != previous) {
            auto* sheet = new TTabSheet;
            sheet->setObjectName(QStringLiteral("tsCategory%1").arg(pcMenubar->count()));
            pcMenubar->addTab(sheet, QString());
            sheet->SetCaption(category);
            row = new QHBoxLayout(sheet);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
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
        const int type = int(menu.AsInteger(2));
        if (type == 2 && !pdf) {
            reportLeftOut = true;
            continue;
        }
        if (!tab)
            continue;
        const int key = int(menu.AsInteger(3));
        auto* button = new QToolButton(tab);
        button->setText(menu.AsString(4));
        WritePublishedProperty(button, QStringLiteral("Tag"), key);
        button->setProperty("ImageIndex", type);
        button->setFixedWidth(105);
        button->setMinimumHeight(70);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(kImageSize, kImageSize));
        button->setAutoRaise(true);
        QPixmap picture;
        if (type >= 0 && type <= 3) {
            TQuery& icon = *iconQuery[type];
            icon.SetParam(QStringLiteral("ID"), key);
            icon.Open();
            if (!icon.Eof() && !icon.IsNull(0) && !icon.IsNull(1)) {
                // The stored picture is decoded from memory: by its extension's
                // format first, then by its content.
                const QByteArray bytes = icon.Value(0).toByteArray();
                QString format = icon.AsString(1).trimmed();
                if (format.startsWith(u'.'))
                    format.remove(0, 1);
                if (format.isEmpty() || !picture.loadFromData(bytes, format.toLatin1().constData()))
                    picture.loadFromData(bytes);
                if (!picture.isNull())
                    picture = picture.scaled(kImageSize, kImageSize, Qt::IgnoreAspectRatio,
                                             Qt::SmoothTransformation);
            }
            icon.Close();
        }
        button->setIcon(picture.isNull() ? BuiltInIcon(ObjectTypeImage(type)) : QIcon(picture));
        connect(button, &QToolButton::clicked, this,
                [this, button] { RunCommand([this, button] { ObjectButtonClick(button); }); });
        // The buttons come in query order, before the divider.
        row->insertWidget(row->count() - 2, button);
    }
    menu.Close();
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
    m_currentObjectId = key;
    const QString title =
        Language().FormText(this, QStringLiteral("object") + QString::number(type),
                            QString::number(type)) +
        QStringLiteral(" : ") + caption;
    for (QMdiSubWindow* window : MDIArea->subWindowList())
        if (window->windowTitle() == title) {
            if (qobject_cast<TfrmForm*>(window->widget()) && actShowHomePage->isChecked())
                pcMenubar->setCurrentWidget(tsHome);
            MDIArea->setActiveSubWindow(window);
            window->raise();
            return window->widget();
        }
    QWidget* child = nullptr;
    switch (type) {
    case 0:
        return OpenFormWindow(title);
    case 1:
        child = new TfrmView(ADOConnection, ADOConnectionData);
        break;
    case 2:
        child = new TfrmReport;
        break;
    case 3:
        child = new TfrmQStat;
        break;
    default:
        return nullptr;
    }
    QMdiSubWindow* window = MDIArea->addSubWindow(child);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowIcon(BuiltInIcon(ObjectTypeImage(type)));
    window->setWindowTitle(title);
    child->setWindowTitle(title);
    window->show();
    if (auto* mdiChild = qobject_cast<TfrmMDIChild*>(child); mdiChild && !mdiChild->Expanded())
        mdiChild->ToggleExpanded();
    AddToTabStrip(window);
    if (type == 0 && actShowHomePage->isChecked())
        pcMenubar->setCurrentWidget(tsHome);
    LogLine(QStringLiteral("open"), title);
    return child;
}

QWidget* TfrmMain::OpenFormWindow(const QString& title) {
    auto* form = new TfrmForm(ADOConnection, ADOConnectionData, m_application);
    QMdiSubWindow* window = MDIArea->addSubWindow(form);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowIcon(BuiltInIcon(ObjectTypeImage(0)));
    window->setWindowTitle(title);
    form->setWindowTitle(title);
    // A form whose definition cannot be built does not open: its message is
    // shown and the window discarded.
    try {
        form->FormShow();
    } catch (const ERuntimeError& e) {
        MDIArea->removeSubWindow(window);
        delete window;
        ShowError(e.message());
        return nullptr;
    }
    window->show();
    AddToTabStrip(window);
    if (actShowHomePage->isChecked())
        pcMenubar->setCurrentWidget(tsHome);
    LogLine(QStringLiteral("open"), title);
    return form;
}

void TfrmMain::AddToTabStrip(QWidget* window) {
    QSignalBlocker block(MDITab);
    const int index = MDITab->addTab(window->windowTitle());
    MDITab->setTabData(index, QVariant::fromValue<QObject*>(window));
    MDITab->setCurrentIndex(index);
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
    TQuery form(ADOConnection);
    form.SetSQL(QStringLiteral("SELECT PK_FORM, CAPTION FROM T_FORM WHERE TABLE_NAME=:TABLE_NAME"));
    form.SetParam(QStringLiteral("TABLE_NAME"), table);
    form.Open();
    const int key = form.Eof() ? 0 : int(form.AsInteger(0));
    const QString caption = form.Eof() ? QString() : form.AsString(1);
    form.Close();
    QObject* window = OpenObject(key, 0, caption);
    if (auto* opened = qobject_cast<TfrmForm*>(window)) {
        RunCommand([&] {
            opened->ADOTable.First();
            opened->ADOTable.Locate(recordKey);
        });
    }
    return window;
}

void TfrmMain::SetStatusPanel(int panel, const QString& text) {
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
