/*
 * Runs the built runtime as a child process and checks its exit codes, standard output and error,
 * and the log files it writes. Each run gets the offscreen Qt platform and an XDG_STATE_HOME of
 * the test's own. The tests cover help, version and unknown options, a start with no resource
 * database, and --sync. --sync creates or updates the data database beside a resource database and
 * reports what changed or was refused.
 */
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Exit code and decoded output of one run.
struct TRun {
    int exitCode;
    QString out;
    QString err;
};

// Waits up to 20 s. A timeout is recorded through EXPECT, but the run's results are still
// returned, so later checks fail with their own messages.
TRun RunRuntime(const QStringList& args, const QString& stateHome) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ORV_RUNTIME_PATH), args);
    EXPECT_TRUE(p.waitForFinished(20000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

TEST(CommandLine, HelpVersionAndUnknownOptions) {
    QTemporaryDir state;
    const TRun help = RunRuntime({QStringLiteral("--help")}, state.path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Utilisation : OrvalisRuntime")))
        << help.out.toStdString();
    // The help names the log file under XDG_STATE_HOME, so it must show the directory passed in.
    EXPECT_TRUE(help.out.contains(state.path() + QStringLiteral("/orvalis/OrvalisRuntime.log")));
    for (const char* key : {"Ctrl+F4", "Ctrl+Q", "Alt+F, F10", "Entrée"})
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(key))) << key;

    const TRun version = RunRuntime({QStringLiteral("--version")}, state.path());
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("OrvalisRuntime ")))
        << version.out.toStdString();

    const TRun unknown = RunRuntime({QStringLiteral("--frobnicate")}, state.path());
    // An unknown option ends with exit code 2 and names the option on standard error.
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("Option inconnue : --frobnicate")));
}

TEST(CommandLine, BareRuntimeLogsAndEndsQuietly) {
    QTemporaryDir state;
    // With no resource argument the runtime ends with code 0. --verbose echoes status lines to
    // standard error, and the log notes that no resource database was named.
    const TRun run = RunRuntime({QStringLiteral("--verbose")}, state.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains(QStringLiteral("[status] Chargement...")))
        << run.err.toStdString();
    QFile log(state.path() + QStringLiteral("/orvalis/OrvalisRuntime.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("[startup] no resource database named")));
    EXPECT_TRUE(text.contains(QStringLiteral("[shutdown] exit 0")));
}

TEST(CommandLine, SyncPreparesTheDataDatabaseAndReportsChanges) {
    QTemporaryDir dir;
    const QString res = dir.filePath(QStringLiteral("Shop.res"));
    orv::test::CreateResourceDatabase(
        res, "INSERT INTO T_APPLICATION VALUES (2, 'RUNTIME', '1', NULL);"
             "INSERT INTO T_FORM (PK_FORM, TABLE_NAME, NORDER) VALUES (1, 'PRODUCTS', 1);"
             "INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE, NORDER)"
             " VALUES (1, 1, 'NAME', 1, 1);");
    // The data database is created beside Shop.res as Shop.db. The second sync finds nothing to
    // change.
    const TRun first = RunRuntime({QStringLiteral("--sync"), res}, dir.path());
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("Table PRODUCTS créée")))
        << first.out.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Shop.db"))));
    const TRun second = RunRuntime({QStringLiteral("--sync"), res}, dir.path());
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(second.out.contains(QStringLiteral("Aucune modification")))
        << second.out.toStdString();

    // A type change that loses data: a copy is kept first and named, the value
    // that does not convert is counted, a field named as the key is refused.
    orv::test::RunSqlScript(dir.filePath(QStringLiteral("Shop.db")),
                            "INSERT INTO PRODUCTS (NAME) VALUES ('12'), ('douze');");
    // NAME goes from type 1 to type 2, and a field 'Id' is added that matches the key column ID
    // apart from case. Of the two stored values, '12' converts and 'douze' does not, hence "1
    // valeur".
    orv::test::RunSqlScript(res, "UPDATE T_FORM_FIELDS SET FIELD_TYPE=2;"
                                 "INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME,"
                                 " FIELD_TYPE, NORDER) VALUES (2, 1, 'Id', 1, 2);");
    const TRun third = RunRuntime({QStringLiteral("--sync"), res}, dir.path());
    // Code 3 differs from both plain success (0) and a missing file (1); here the sync copied the
    // database, converted and refused.
    EXPECT_EQ(third.exitCode, 3);
    EXPECT_TRUE(third.out.contains(QStringLiteral("Copie de la base avant modification : ") +
                                   dir.path() + QStringLiteral("/Shop.before-sync-")))
        << third.out.toStdString();
    EXPECT_TRUE(third.out.contains(QStringLiteral(
        "1 valeur de la colonne PRODUCTS.NAME non convertie au nouveau type, conservée telle "
        "quelle")))
        << third.out.toStdString();
    EXPECT_TRUE(third.err.contains(QStringLiteral("le champ « Id » est refusé (ID est le nom de la "
                                                  "clé de la table)")))
        << third.err.toStdString();
    // The bare runtime on a resource database logs under that database's name.
    QFile log(dir.filePath(QStringLiteral("orvalis/Shop.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains(QStringLiteral("le champ « Id » est refusé")));
    EXPECT_TRUE(logged.contains(QStringLiteral("Copie de la base avant modification")));

    const TRun missing = RunRuntime(
        {QStringLiteral("--sync"), dir.filePath(QStringLiteral("none.res"))}, dir.path());
    // A resource path that does not exist gives exit code 1 and says so on standard error.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("introuvable")));
}
