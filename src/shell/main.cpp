// Program entry of the runtime.

#include "DTools.h"
#include "UAbout.h"
#include "UDBGridEx.h"
#include "UDesktopEntry.h"
#include "UDialogs.h"
#include "UErrorBoundary.h"
#include "UExceptions.h"
#include "UExport.h"
#include "UExportCommand.h"
#include "UJSEngine.h"
#include "UJetImport.h"
#include "ULang.h"
#include "ULog.h"
#include "ULogin.h"
#include "UMain.h"
#include "UPickList.h"
#include "UPub.h"
#include "UQtDialogs.h"
#include "UQtLanguage.h"
#include "UReportCommand.h"
#include "USM.h"
#include "USplash.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>
#include <cstdio>

namespace {

// Loads the built-in language table from the executable's resources, decoded
// as a table file is. A table that cannot be read leaves every window as
// designed.
void ExtractLanguage() {
    QFile resource(QStringLiteral(":/LANG"));
    Language().LoadFromText(resource.open(QIODevice::ReadOnly)
                                ? TLanguage::DecodeFileBytes(resource.readAll())
                                : QString());
}

// The executable as it was started: a link named after the application keeps
// its own name.
QString StartedExecutable(const char* argv0) {
    const QString name = QString::fromLocal8Bit(argv0);
    if (name.contains(u'/'))
        return QFileInfo(name).absoluteFilePath();
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QCoreApplication::applicationFilePath() : found;
}

void Print(FILE* stream, const QString& text) {
    const QByteArray bytes = (text + u'\n').toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

QString CommandLineText(const char* key, std::initializer_list<QString> args) {
    return FormatText(Language().SectionText(QStringLiteral("CommandLine"), QLatin1String(key),
                                             QLatin1String(key)),
                      args);
}

// Synchronises the data database of the application without the window:
// prints what changed, or the error.
int RunSync(const TStartupOptions& options) {
    const QString resourcePath = ResourceDatabasePath(options);
    if (resourcePath.isEmpty()) {
        Print(stderr, CommandLineText("msgNoResource", {}));
        return 2;
    }
    try {
        TConnection resources;
        resources.SetReadOnly(true);
        resources.SetDataSource(resourcePath);
        OpenResourceDatabase(resources);
        TdmApplication parameters(resources);
        ValidateResourceDatabase(resources, parameters);
        TConnection data;
        data.SetDataSource(DataDatabasePath(
            options, resourcePath,
            parameters.GetIntParam(psWindows, QStringLiteral("setup"), 0) == 1,
            Language().SectionText(QStringLiteral("frmMain"), QStringLiteral("SharedDatabases"))));
        TdmDBUpdate update(resources, data);
        int indexErrors = 0;
        update.OnIndexError = [&](const QString& message) {
            Print(stderr, message);
            ++indexErrors;
        };
        Print(stdout, data.DataSource());
        try {
            update.SynchronizeDataSchema();
        } catch (const ERuntimeError&) {
            // What was done and refused before the error is told with it.
            for (const QString& change : update.Changes())
                Print(stdout, change);
            for (const QString& refusal : update.Refusals())
                Print(stderr, refusal);
            throw;
        }
        // The copy kept before a change that loses data, the changes, the
        // values that did not convert; the refused definitions on the error
        // stream.
        for (const QString& change : update.Changes())
            Print(stdout, change);
        if (update.Changes().isEmpty())
            Print(stdout, Language().SectionText(QStringLiteral("dmDBUpdate"),
                                                 QStringLiteral("msgNoChange")));
        for (const QString& refusal : update.Refusals())
            Print(stderr, refusal);
        data.Close();
        resources.Close();
        return indexErrors == 0 && update.Refusals().isEmpty() ? 0 : 3;
    } catch (const ERuntimeError& e) {
        Print(stderr, e.message());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    ExtractLanguage();

    TStartupOptions options;
    options.ExecutablePath = StartedExecutable(argc > 0 ? argv[0] : RuntimeFileName);
    const QString appName = QFileInfo(options.ExecutablePath).completeBaseName();
    bool verbose = false;
    bool sync = false;
    bool report = false;
    bool exportView = false;
    bool openChooser = false;
    std::optional<bool> installDesktop; // --install-desktop (true) or --uninstall-desktop
    TReportCommand reportCommand;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == u"--help" || arg == u"-h") {
            Print(stdout, CommandLineText("msgUsage", {appName, LogFilePath(appName)}));
            Print(stdout, u'\n' + CommandLineText("msgKeys", {}));
            return 0;
        }
        if (arg == u"--version") {
            Print(stdout, QStringLiteral("%1 %2").arg(QLatin1String(RuntimeFileName),
                                                      QStringLiteral(ORV_VERSION)));
            return 0;
        }
        if (arg == u"--verbose") {
            verbose = true;
        } else if (arg == u"--sync") {
            sync = true;
        } else if (arg == u"--open") {
            openChooser = true;
        } else if (arg == u"--install-desktop" || arg == u"--uninstall-desktop") {
            installDesktop = arg == u"--install-desktop";
        } else if (arg == u"--report" || arg == u"--export" || arg == u"--to" || arg == u"--user") {
            if (i + 1 >= argc) {
                Print(stderr, CommandLineText("msgMissingValue", {arg}));
                return 2;
            }
            const QString value = QString::fromLocal8Bit(argv[++i]);
            if (arg == u"--report" || arg == u"--export") {
                (arg == u"--report" ? report : exportView) = true;
                reportCommand.Caption = value;
            } else if (arg == u"--to") {
                reportCommand.Target = value;
            } else {
                reportCommand.User = value;
            }
        } else if (arg.startsWith(u"--")) {
            Print(stderr, CommandLineText("msgUnknownOption", {arg}));
            return 2;
        } else if (options.ResourceArgument.isEmpty()) {
            options.ResourceArgument = arg;
        }
    }

    if (installDesktop) {
        // The icon is drawn without a window.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication gui(argc, argv);
        QTextStream out(stdout), err(stderr);
        return RunDesktopEntryCommand(*installDesktop, options, out, err);
    }

    if (openChooser)
        return RunOpenCommand(argc, argv, verbose);

    // Started as the bare runtime, the application is named after its resource database.
    const QString name = ApplicationNameOf(options);
    if (sync) {
        QCoreApplication core(argc, argv);
        OpenLog(LogFilePath(name), verbose);
        const int code = RunSync(options);
        LogLine(QStringLiteral("shutdown"), QStringLiteral("exit %1").arg(code));
        CloseLog();
        return code;
    }

    if (report || exportView) {
        // No window is shown: the pictures and fonts are drawn off screen.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication batch(argc, argv);
        OpenLog(LogFilePath(name), verbose);
        QTextStream input(stdin), out(stdout), err(stderr);
        const int code = exportView ? RunExportCommand(options,
                                                       {reportCommand.Caption, reportCommand.Target,
                                                        reportCommand.User},
                                                       input, out, err)
                                    : RunReportCommand(options, reportCommand, input, out, err);
        LogLine(QStringLiteral("shutdown"), QStringLiteral("exit %1").arg(code));
        CloseLog();
        return code;
    }

    TRuntimeApplication app(argc, argv);
    ApplyWindowClass(name);
    OpenLog(LogFilePath(name), verbose);
    // Qt's dialogs, menus and calendars speak the language table's language.
    TQtLanguage qtLanguage;
    LogLine(QStringLiteral("startup"),
            QStringLiteral("%1 %2 started as %3")
                .arg(QLatin1String(RuntimeFileName), QStringLiteral(ORV_VERSION),
                     options.ExecutablePath));
    TQtDialogService dialogs;
    SetDialogService(&dialogs);
    // The view grids export through the export module.
    SetGridExporter(ExportGrid);
    TDialogReportsInstaller reports;

    // The skin module comes first: every window is drawn in its skin.
    TdmSM dmSM(!options.ResourceArgument.isEmpty());
    TfrmSplash splash(ApplicationFile(options));
    dialogs.SetTitle(TfrmSplash::AppTitle());
    splash.show();
    splash.repaint();

    // The session outlives every window of the run.
    TApplicationSession session(options);
    TfrmMain frmMain(session, &splash);
    TfrmPub frmPub(&frmMain);
    TfrmLogin frmLogin(&frmMain);
    TfrmAbout frmAbout(splash, session.dmApplication(), &frmMain);
    TfrmPickList frmPickList(&frmMain);
    SetPickList(&frmPickList);
    frmMain.SetInformationWindow(&frmPub);
    frmMain.SetAboutWindow(&frmAbout);
    frmMain.SetLoginDialog(&frmLogin);
    frmMain.SetSkinModule(&dmSM);
    frmMain.show();
    splash.raise(); // the splash stays in front until the data database opens
    int code = app.exec();
    if (code == 0 && frmMain.StartFailed())
        code = 1;
    SetPickList(nullptr);
    ShutDownScriptRuntime();
    SetDialogService(nullptr);
    LogLine(QStringLiteral("shutdown"), QStringLiteral("exit %1").arg(code));
    CloseLog();
    return code;
}
