/*
 * Works out where an application's resource and data databases are, and runs the start steps of a
 * session on its two connections. The steps must run in this order: LocateResources,
 * OpenResources, LocateData, SynchronizeAndOpenData, RunLogin. LocateData needs the parameters
 * read through the open resource connection, and it uses the resource path that LocateResources
 * stored. The free path functions depend only on the start options, so other code can use them
 * without a session. Close shuts both connections at the end of the run.
 */
#include "USession.h"

#include "DTools.h"
#include "UExceptions.h"
#include "UJetImport.h"
#include "ULang.h"
#include "ULog.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Only the last suffix is replaced: "/opt/app.v2.bin" with ".res" gives "/opt/app.v2.res".
QString WithExtension(const QString& path, const QString& extension) {
    const QFileInfo info(path);
    return info.dir().filePath(info.completeBaseName() + extension);
}

} // namespace

QString ResourceDatabasePath(const TStartupOptions& options) {
    // A named resource database wins and is returned as given, without being made absolute.
    if (!options.ResourceArgument.isEmpty())
        return options.ResourceArgument;
    const QFileInfo exe(options.ExecutablePath);
    if (exe.fileName() == QLatin1String(RuntimeFileName))
        return {};
    const QString beside = WithExtension(exe.absoluteFilePath(), QStringLiteral(".res"));
    if (QFileInfo::exists(beside))
        return beside;
    // This fallback path is returned without checking that the file exists. For example
    // "/usr/bin/crm" gives "crm.res" in the common application data folder.
    return SpecialFolder(CSIDL_COMMON_APPDATA) + PathDelim + QFileInfo(beside).fileName();
}

QString DataDatabasePath(const TStartupOptions& options, const QString& resourcePath, bool shared,
                         const QString& sharedFolder) {
    const QFileInfo exe(options.ExecutablePath);
    // Started as the bare runtime on a named resource database, the data
    // database lies beside that file: one beside the runtime itself would be
    // shared by every application started that way.
    QString path;
    // The data file takes its base name from the resource database only when the bare runtime was
    // given one. In every other case it takes it from the executable.
    if (exe.fileName() == QLatin1String(RuntimeFileName) && !options.ResourceArgument.isEmpty())
        path = WithExtension(QFileInfo(resourcePath).absoluteFilePath(), QStringLiteral(".db"));
    else
        path = WithExtension(exe.absoluteFilePath(), QStringLiteral(".db"));
    // When shared, only the file name is kept, and the folder is replaced by the named one under
    // the common documents folder.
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

// The connection members are declared before these members, so they already exist when they are
// handed over.
TApplicationSession::TApplicationSession(const TStartupOptions& options)
    : m_options(options), m_application(ADOConnection), m_fields(ADOConnection),
      m_dbUpdate(ADOConnection, ADOConnectionData), m_globalVars(std::make_unique<QStringList>()) {}

TApplicationSession::~TApplicationSession() = default;

QString ApplicationName(const TStartupOptions& options) {
    const QFileInfo exe(options.ExecutablePath);
    if (exe.fileName() == QLatin1String(RuntimeFileName) && !options.ResourceArgument.isEmpty())
        return QFileInfo(options.ResourceArgument).completeBaseName();
    return exe.completeBaseName();
}

QString TApplicationSession::ApplicationName() const {
    return ::ApplicationName(m_options);
}

QString TApplicationSession::LocateResources() {
    // The connection is closed first so that the exclusive and read-only settings take effect on
    // the next open.
    ADOConnection.Close();
    ADOConnection.SetExclusive(true);
    // The resource database is only read.
    ADOConnection.SetReadOnly(true);
    m_resourcePath = ResourceDatabasePath(m_options);
    // When the path is empty the data source is left unset, and the caller must stop the start
    // there.
    if (m_resourcePath.isEmpty()) {
        LogLine(QStringLiteral("startup"), QStringLiteral("no resource database named"));
        return {};
    }
    LogLine(QStringLiteral("startup"), QStringLiteral("resource database: ") + m_resourcePath);
    ADOConnection.SetDataSource(m_resourcePath);
    return m_resourcePath;
}

void TApplicationSession::OpenResources() {
    // This relies on LocateResources having set the data source. The check throws ERuntimeError
    // for a database that is no application.
    OpenResourceDatabase(ADOConnection);
    ValidateResourceDatabase(ADOConnection, m_application);
}

void TApplicationSession::LocateData(const QString& sharedFolder) {
    // The "setup" parameter decides whether the data file goes into the shared folder, so the
    // resource database must already be open.
    m_dataPath = DataDatabasePath(
        m_options, m_resourcePath,
        m_application.GetIntParam(psWindows, QStringLiteral("setup"), 0) == 1, sharedFolder);
    LogLine(QStringLiteral("startup"), QStringLiteral("data database: ") + m_dataPath);
    ADOConnectionData.Close();
    ADOConnectionData.SetExclusive(true);
    ADOConnectionData.SetDataSource(m_dataPath);
}

void TApplicationSession::SynchronizeAndOpenData() {
    // The schema is brought in line before the connection is opened, so the application never
    // works on an out-of-date data file.
    m_dbUpdate.SynchronizeDataSchema();
    ADOConnectionData.Open();
}

bool TApplicationSession::RunLogin(TfrmLogin& dialog) {
    return ::RunLogin(dialog, ADOConnection, ADOConnectionData, m_application, Login);
}

void TApplicationSession::Close() {
    // The data connection is closed before the resource connection. If closing it throws, the
    // error is logged and the resource connection is not closed by this call.
    try {
        ADOConnectionData.Close();
        ADOConnection.Close();
    } catch (const ERuntimeError& e) {
        LogLine(QStringLiteral("shutdown"), e.message());
    }
}
