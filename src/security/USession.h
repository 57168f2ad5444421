#pragma once

// The application session: what one run of an application holds apart from
// its windows. The program entry (src/shell/main.cpp) builds it and hands it to
// the main window, which only shows what the session does. It owns the two
// database connections, the parameters, the data synchronisation, the login
// state and the script global variables, and knows where the application's
// files are.

#include "UApplication.h"
#include "UCatalogue.h"
#include "UDBUpdate.h"
#include "UDatabase.h"
#include "UFields.h"
#include "ULogin.h"

#include <QString>
#include <QStringList>
#include <memory>

// How the program was started.
struct TStartupOptions {
    // The executable's path as started, a copy or a link of the runtime named
    // after the application (links are not resolved: their name is the
    // application's name).
    QString ExecutablePath;
    // The first command-line argument that is not an option; empty when none.
    QString ResourceArgument;
    // Delay between showing the main window and opening the data database.
    int InitInterval = 2500;
};

// The runtime's file name, refused as an application when started without a
// resource database.
inline constexpr char RuntimeFileName[] = "OrvalisRuntime";

// The application's name, from how the program was started: the executable's
// base name, or, for the bare runtime started on a resource database, that
// file's base name. It names the settings, the log, the desktop entry and the
// windows' class.
QString ApplicationName(const TStartupOptions& options);

// Where the application's files are, from how the program was started.
// The resource database: the argument, else the executable's path with ".res",
// else that file name in the common application data folder. Empty for the
// bare runtime started without argument.
QString ResourceDatabasePath(const TStartupOptions& options);
// The data database: the executable's path with ".db" (beside the resource
// database for the bare runtime), or, when `shared`, that file name in the
// folder `sharedFolder` of the common documents folder, which is created.
QString DataDatabasePath(const TStartupOptions& options, const QString& resourcePath, bool shared,
                         const QString& sharedFolder);
// Refuses a resource database that is no application: without its parameter
// table, or whose parameter "RUNTIME" is not 1. Throws ERuntimeError.
void ValidateResourceDatabase(TConnection& connection, const TdmApplication& parameters);

class TApplicationSession {
public:
    explicit TApplicationSession(const TStartupOptions& options);
    ~TApplicationSession();
    TApplicationSession(const TApplicationSession&) = delete;
    TApplicationSession& operator=(const TApplicationSession&) = delete;

    const TStartupOptions& Options() const { return m_options; }
    // The base name of the executable: the application's name.
    QString ApplicationName() const;

    TConnection ADOConnection;     // the resource database
    TConnection ADOConnectionData; // the data database

    TdmApplication& dmApplication() { return m_application; }
    const TdmApplication& dmApplication() const { return m_application; }
    TdmFields& dmFields() { return m_fields; }
    TdmDBUpdate& dmDBUpdate() { return m_dbUpdate; }
    // The metadata queries on the resource database.
    TResourceCatalogue Catalogue() { return TResourceCatalogue(ADOConnection); }

    TLoginState Login;

    // The script global variables, name=value pairs; null once the run is
    // closing (DropGlobalVars).
    QStringList* GlobalVars() { return m_globalVars.get(); }
    void DropGlobalVars() { m_globalVars.reset(); }

    // The paths chosen by the start steps.
    const QString& ResourcePath() const { return m_resourcePath; }
    const QString& DataPath() const { return m_dataPath; }

    // The start steps, in their order. The window shows the progress between them.
    // Prepares the resource connection (exclusive, read-only) and finds the
    // resource database; empty for the bare runtime, which is no application.
    QString LocateResources();
    // Opens the resource database and checks that it is an application.
    // Raises ERuntimeError.
    void OpenResources();
    // Chooses the data database (the shared folder's name is given in the
    // user's language) and prepares its connection. Raises ERuntimeError.
    void LocateData(const QString& sharedFolder);
    // Brings the data database in line with the form definitions and opens it.
    // Raises ERuntimeError.
    void SynchronizeAndOpenData();
    // Asks for a login when the application protects itself; sets Login.
    // False when the user cancelled. Raises the engine's errors.
    bool RunLogin(TfrmLogin& dialog);
    // Closes both connections (errors are logged).
    void Close();

private:
    TStartupOptions m_options;
    TdmApplication m_application;
    TdmFields m_fields;
    TdmDBUpdate m_dbUpdate;
    std::unique_ptr<QStringList> m_globalVars;
    QString m_resourcePath;
    QString m_dataPath;
};
