/*
 * Runs a report from the command line without a window. The flow is: check the arguments, open a
 * batch session with the user's login, find the report by its menu caption, generate it into a
 * temporary PDF, and copy that file to the target. The result is an exit code, with messages on
 * the streams. The session is closed on each exit after the login succeeds. Every exit after the
 * temporary file is created removes that file.
 */
#include "UReportCommand.h"

#include "DTools.h"
#include "UBatchSession.h"
#include "UExceptions.h"
#include "ULang.h"
#include "UReportDocument.h"
#include "USession.h"

#include <QFile>
#include <QTextStream>

namespace {

// The arguments fill the placeholders of the command-line message text.
QString Text(const char* key, std::initializer_list<QString> args = {}) {
    return CommandLineMessage(key, args);
}

// The key of the report of that title among those the login may open; 0 when none.
int ReportKey(TApplicationSession& session, const QString& caption) {
    const QList<TObjectMenuEntry> entries =
        session.Catalogue().ObjectMenu(session.Login.AllRights, session.Login.CurrentProfile);
    // Only entries of type 2 are candidates, and the caption must match exactly; the first match
    // wins. Reports the login's rights or profile hide are not in the menu, so they are reported
    // as unknown.
    for (const TObjectMenuEntry& entry : entries)
        if (entry.Type == 2 && entry.Caption == caption)
            return entry.Key;
    return 0;
}

} // namespace

int RunReportCommand(const TStartupOptions& options, const TReportCommand& command,
                     QTextStream& input, QTextStream& out, QTextStream& err) {
    // Both the caption and the target are required; a call missing either gets the usage text and
    // code 2.
    if (command.Caption.isEmpty() || command.Target.isEmpty()) {
        err << Text("msgReportUsage") << Qt::endl;
        return 2;
    }
    TApplicationSession session(options);
    try {
        // A nonzero code from opening the session, such as a refused login, is returned unchanged.
        if (const int code = OpenBatchSession(session, command.User, input, err); code != 0)
            return code;
        const int key = ReportKey(session, command.Caption);
        if (key == 0) {
            err << Text("msgUnknownReport", {command.Caption}) << Qt::endl;
            session.Close();
            return 1;
        }
        // Written aside first: a failed report never leaves half a file, nor
        // replaces the target's earlier content.
        QFile file;
        const QString temporary = CreateTempFile(file, TempFolder(), QStringLiteral(".pdf"));
        file.close();
        if (temporary.isEmpty())
            throw EFileError(Text("msgCannotWrite", {command.Target}));
        int pages = 0;
        // Any exception during generation removes the temporary file before it propagates. The
        // outer handler catches only runtime errors.
        try {
            TReportDocument report(session.Catalogue(), session.ADOConnectionData, key);
            pages = report.Generate(temporary);
        } catch (...) {
            QFile::remove(temporary);
            throw;
        }
        // A report without rows writes nothing to the target and exits with code 1.
        if (pages == 0) {
            QFile::remove(temporary);
            err << Language().SectionText(QStringLiteral("frmReport"),
                                          QStringLiteral("msgReportEmpty"))
                << Qt::endl;
            session.Close();
            return 1;
        }
        QString error;
        const bool copied = CopyFileTo(temporary, command.Target, &error);
        // The temporary file is removed whether or not the copy succeeded.
        QFile::remove(temporary);
        if (!copied)
            throw EFileError(Text("msgCannotWrite", {command.Target}) + QStringLiteral(" : ") +
                             error);
        out << Text("msgReportWritten", {command.Target, QString::number(pages)}) << Qt::endl;
        session.Close();
        return 0;
    } catch (const ERuntimeError& e) {
        err << e.message() << Qt::endl;
        session.Close();
        return 1;
    }
}
