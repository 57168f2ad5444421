/*
 * Keeps exceptions out of the event loop and sends the store's and the script host's reports to
 * dialog boxes. notify() wraps each event's delivery: an EAbort is dropped silently, and any other
 * exception is logged with the receiver's class name and shown in an error box. The installer puts
 * its own reports object in place for both services when built and restores the previous ones when
 * destroyed, so nested installers must end in reverse order.
 */
#include "UErrorBoundary.h"

#include "UExceptions.h"
#include "ULang.h"
#include "ULog.h"

namespace {

void ShowEscaped(QObject* receiver, const QString& text) {
    LogLine(
        QStringLiteral("error"),
        QStringLiteral("uncaught in an event of %1: %2")
            .arg(receiver ? QLatin1String(receiver->metaObject()->className()) : QLatin1String("?"),
                 text));
    ShowError(text);
}

} // namespace

TRuntimeApplication::TRuntimeApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TRuntimeApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const EAbort&) {
    } catch (const ERuntimeError& e) {
        ShowEscaped(receiver, e.message());
    } catch (const std::exception& e) {
        ShowEscaped(receiver, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowEscaped(receiver, Language().SectionText(QStringLiteral("frmMain"),
                                                     QStringLiteral("msgUnexpectedError")));
    }
    // Reached only after a caught exception: the event is reported to Qt as not handled.
    return false;
}

void TDialogReports::ReportError(const QString& text) {
    ShowError(text);
}

bool TDialogReports::AskStopScript(const QString& question) {
    return Confirm(question);
}

TMsgResult TDialogReports::ScriptMessage(const QString& text, TMsgKind kind) {
    return ShowMessage(text, kind);
}

TDialogReportsInstaller::TDialogReportsInstaller()
    : m_previousStore(SetStoreReports(&m_reports)), m_previousScript(SetScriptReports(&m_reports)) {
}

TDialogReportsInstaller::~TDialogReportsInstaller() {
    SetStoreReports(m_previousStore);
    SetScriptReports(m_previousScript);
}
