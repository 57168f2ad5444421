#pragma once

#include "UUserReports.h"

#include <QApplication>

// The application object of the runtime: every event goes through notify(),
// where an exception that no command caught is written to the log and shown
// in an error box, so that it never ends the program.
class TRuntimeApplication : public QApplication {
public:
    TRuntimeApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The reports of the store and of the script host, shown in the dialog boxes
// of the installed dialog service.
class TDialogReports : public IStoreReports, public IScriptReports {
public:
    void ReportError(const QString& text) override;
    bool AskStopScript(const QString& question) override;
    TMsgResult ScriptMessage(const QString& text, TMsgKind kind) override;
};

// Installs the dialog reports for the store and the script host while it lives.
class TDialogReportsInstaller {
public:
    TDialogReportsInstaller();
    ~TDialogReportsInstaller();
    TDialogReportsInstaller(const TDialogReportsInstaller&) = delete;
    TDialogReportsInstaller& operator=(const TDialogReportsInstaller&) = delete;

private:
    TDialogReports m_reports;
    IStoreReports* m_previousStore;
    IScriptReports* m_previousScript;
};
