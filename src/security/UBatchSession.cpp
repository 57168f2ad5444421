/*
 * Opens an application session for a windowless command run in a fixed order, resources, then
 * data, then the login, turning each failure into a message on the error stream and an exit code.
 * Messages are looked up by key in the CommandLine section of the language table.
 */
#include "UBatchSession.h"

#include "UExceptions.h"
#include "ULang.h"
#include "ULogin.h"
#include "USession.h"

#include <QTextStream>

QString CommandLineMessage(const char* key, std::initializer_list<QString> args) {
    // The key serves as both entry name and fallback text, so a missing entry prints the key
    // itself.
    return FormatText(Language().SectionText(QStringLiteral("CommandLine"), QLatin1String(key),
                                             QLatin1String(key)),
                      args);
}

int OpenBatchSession(TApplicationSession& session, const QString& user, QTextStream& input,
                     QTextStream& err) {
    if (session.LocateResources().isEmpty()) {
        err << CommandLineMessage("msgNoResource") << Qt::endl;
        // Returns before anything is opened.
        return 2;
    }
    session.OpenResources();
    session.LocateData(
        Language().SectionText(QStringLiteral("frmMain"), QStringLiteral("SharedDatabases")));
    // Only EDatabaseError becomes exit code 1 here; any other exception passes to the caller.
    try {
        session.SynchronizeAndOpenData();
    } catch (const EDatabaseError& e) {
        err << CommandLineMessage("msgDataUnavailable", {session.DataPath(), e.message()})
            << Qt::endl;
        session.Close();
        return 1;
    }
    if (LoginRequired(session.dmApplication())) {
        if (user.isEmpty()) {
            err << CommandLineMessage("msgUserRequired") << Qt::endl;
            session.Close();
            return 1;
        }
        // The password is read only when a login is required, so otherwise the input stream is
        // left untouched.
        const QString password = input.readLine();
        const std::optional<TLoginState> login =
            CheckLogin(session.ADOConnection, session.ADOConnectionData, session.dmApplication(),
                       user, password);
        if (!login) {
            err << CommandLineMessage("msgBadLogin") << Qt::endl;
            session.Close();
            return 1;
        }
        // The checked login state is kept on the session for the rest of the run.
        session.Login = *login;
    }
    return 0;
}
