/*
 * Tests the login flow and profile rights. RunLogin shows the dialog and checks what is typed
 * against the administrator named in T_APPLICATION or against the user table named there. It then
 * leaves the profile and rights in a TLoginState. The fixture swaps in a scripted dialog service,
 * so messages are collected instead of shown. It builds a resource database and a data database
 * holding MEMBERS, and replaces the dialog's Prompt with a callback that consumes queued attempts
 * in order, with nullopt or an empty queue acting as Cancel. CheckLogin and FormRights are also
 * called directly.
 */
#include "TestSupport.h"
#include "UApplication.h"
#include "UBase64.h"
#include "UCatalogue.h"
#include "UDatabase.h"
#include "UDialogs.h"
#include "UExceptions.h"
#include "ULogin.h"
#include "UToolkit.h"

#include <QLabel>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// An application with an administrator ("Admin", password "s3cret") and a user
// table MEMBERS (LOGIN, PASS, ROLE).
class LoginTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TConnection res;
    TConnection data;
    TScriptedDialogService dialogs;
    // Keeps the dialog service that was active before SetUp, so TearDown can put it back instead
    // of leaving one that points at this fixture's destroyed member.
    IDialogService* previous = nullptr;
    TfrmLogin dialog;
    TLoginState state;                                       // what the login sets
    // Each Login call refills this queue, and the Prompt callback pops from its front.
    QList<std::optional<std::pair<QString, QString>>> typed; // nullopt: Cancel

    void SetUp() override {
        previous = SetDialogService(&dialogs);
        const QString resPath = dir.filePath(QStringLiteral("app.res"));
        // USER_FORM, USER_FIELD, PWD_FIELD and PROFIL_FIELD hold keys: form 1 (MEMBERS) and its
        // fields 1, 2 and 3 (LOGIN, PASS, ROLE). T_SECURITY_FORM grants form 2 to Clerk with
        // update only and to Boss with all three commands.
        orv::test::CreateResourceDatabase(
            resPath,
            "INSERT INTO T_APPLICATION VALUES (1, 'ACTIVE', '1', NULL), (1, 'USER_ADMIN', 'Admin', "
            "NULL),"
            " (1, 'PWD_ADMIN', 'czNjcmV0', NULL), (1, 'USER_FORM', '1', NULL),"
            " (1, 'USER_FIELD', '1', NULL), (1, 'PWD_FIELD', '2', NULL), (1, 'PROFIL_FIELD', '3', "
            "NULL);"
            "INSERT INTO T_FORM (PK_FORM, TABLE_NAME) VALUES (1, 'MEMBERS'), (2, 'ORDERS');"
            "INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE) VALUES"
            " (1, 1, 'LOGIN', 1), (2, 1, 'PASS', 4), (3, 1, 'ROLE', 5);"
            "INSERT INTO T_SECURITY_PROFIL VALUES (1, 'Clerk'), (2, 'Boss');"
            "INSERT INTO T_SECURITY_FORM VALUES (2, 1, -1, 0, 0), (2, 2, -1, -1, -1);");
        res.SetReadOnly(true);
        res.SetDataSource(resPath);
        res.Open();
        const QString dataPath = dir.filePath(QStringLiteral("app.db"));
        // COLLATE NOCASE on LOGIN and PASS makes table matches ignore case, which the
        // "JEAN"/"pomme" case relies on. The two 'twin' rows share credentials, so a case can show
        // which row wins.
        orv::test::RunSqlScript(
            dataPath,
            "CREATE TABLE MEMBERS (ID INTEGER PRIMARY KEY, LOGIN TEXT COLLATE NOCASE,"
            " PASS TEXT COLLATE NOCASE, ROLE TEXT);"
            "INSERT INTO MEMBERS (LOGIN, PASS, ROLE) VALUES ('jean', 'Pomme', 'Clerk'),"
            " ('Admin', 'other', 'Boss'), ('twin', 'pw', 'First'), ('twin', 'pw', 'Second');");
        data.SetDataSource(dataPath);
        data.Open();
        // Prompt stands in for the modal run of the dialog: false means Cancel, and true after
        // filling both edits means OK. A nullopt entry is removed too, so the queue is empty once
        // every attempt has been used.
        dialog.Prompt = [this](TfrmLogin& d) {
            if (typed.isEmpty() || !typed.first()) {
                if (!typed.isEmpty())
                    typed.removeFirst();
                return false;
            }
            const auto [user, password] = *typed.takeFirst();
            d.edtUser->setText(user);
            d.edtPwd->setText(password);
            return true;
        };
    }
    void TearDown() override { SetDialogService(previous); }

    bool Login(QList<std::optional<std::pair<QString, QString>>> attempts) {
        typed = std::move(attempts);
        // Built anew on each call, so the parameters come from the current resource database.
        TdmApplication params(res);
        return RunLogin(dialog, res, data, params, state);
    }
};

// Shorthand that turns UTF-8 literals into a user and password pair.
std::pair<QString, QString> As(const char* user, const char* password) {
    return {QString::fromUtf8(user), QString::fromUtf8(password)};
}

} // namespace

TEST_F(LoginTest, DialogTextsComeFromTheTable) {
    // A single Cancel is enough to build the dialog and set its texts.
    Login({std::nullopt});
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Connexion"));
    EXPECT_EQ(dialog.edtUser->BoundLabel()->text(), QStringLiteral("Identifiant"));
    EXPECT_EQ(dialog.edtPwd->BoundLabel()->text(), QStringLiteral("Mot de passe"));
    EXPECT_EQ(dialog.btnOk->text(), QStringLiteral("Connecter"));
    EXPECT_EQ(dialog.btnCancel->text(), QStringLiteral("Annuler"));
    EXPECT_EQ(dialog.edtPwd->echoMode(), QLineEdit::Password);
}

TEST_F(LoginTest, OutcomesOfTheAttempts) {
    // Each case lists the queued attempts, RunLogin's result, the profile and AllRights it leaves,
    // and the messages shown in order. An administrator login leaves the profile empty with all
    // rights. A table login sets the ROLE value and clears AllRights. With duplicate rows, the
    // first inserted row ("First") wins. An empty user name is reported before any lookup, then a
    // wrong password, and the third attempt succeeds.
    const struct {
        QList<std::optional<std::pair<QString, QString>>> attempts;
        bool result;
        const char* profile;
        bool allRights;
        QStringList messages;
    } cases[] = {
        {{As("Admin", "s3cret")}, true, "", true, {}},
        // The administrator's name keeps its letter case; the user table ignores it.
        {{As("admin", "s3cret"), std::nullopt},
         false,
         "",
         true,
         {"Identifiant/mot de passe incorrect"}},
        {{As("JEAN", "pomme")}, true, "Clerk", false, {}},
        // A user named like the administrator logs in through the table.
        {{As("Admin", "other")}, true, "Boss", false, {}},
        {{As("twin", "pw")}, true, "First", false, {}},
        {{As("", "x"), As("jean", "bad"), As("jean", "Pomme")},
         true,
         "Clerk",
         false,
         {"Identifiant obligatoire", "Identifiant/mot de passe incorrect"}},
        // Typed texts never change the statement.
        {{As("' OR '1'='1", "' OR '1'='1"), As("jean' --", "x"), As("x", "') OR 1=1 --"),
          std::nullopt},
         false,
         "",
         true,
         {"Identifiant/mot de passe incorrect", "Identifiant/mot de passe incorrect",
          "Identifiant/mot de passe incorrect"}},
        {{std::nullopt}, false, "", true, {}},
    };
    for (const auto& c : cases) {
        // The fixture is shared by all cases of this test, so the messages and the state are reset
        // before each run.
        dialogs.Clear();
        state = TLoginState{};
        EXPECT_EQ(Login(c.attempts), c.result);
        EXPECT_EQ(state.CurrentProfile, QString::fromUtf8(c.profile));
        EXPECT_EQ(state.AllRights, c.allRights);
        EXPECT_EQ(dialogs.Texts(), c.messages);
        EXPECT_TRUE(typed.isEmpty()); // every attempt was used
    }
}

TEST_F(LoginTest, AdministratorPasswordMatchesOnlyByItsWindows1252Bytes) {
    // What the encoder makes of characters Windows-1252 lacks: one substitute
    // byte each, so these stored passwords are what a careless encoding of
    // "a密" would have written.
    QStringEncoder encoder("windows-1252");
    const QByteArray substituted = encoder.encode(QString::fromUtf8("a密"));
    const struct {
        QByteArray stored; // PWD_ADMIN, before Base64
        const char* typed;
        bool accepted;
    } cases[] = {
        {"s3cret", "s3cret", true},
        {"a\xE9\x80\x9C", "aé€œ", true}, // accents and the code page's own signs
        {"a\xE9\x80\x9C", "aÉ€œ", false},
        {"a?", "a?", true},
        {"a?", "a密", false},
        {substituted, "a密", false},
        {substituted, "a码", false},
        {substituted, "ał", false},
        {"a", "a\xE2\x80\x8B", false}, // a zero-width space the code page lacks
    };
    int run = 0;
    // Each case needs its own resource file, numbered by run, because PWD_ADMIN is fixed when the
    // database is created. It is stored as the Base64 of the raw bytes, so the check compares
    // bytes and not text.
    for (const auto& c : cases) {
        TConnection r;
        const QString path = dir.filePath(QStringLiteral("pwd%1.res").arg(++run));
        orv::test::CreateResourceDatabase(
            path, QStringLiteral("INSERT INTO T_APPLICATION VALUES (1, 'ACTIVE', '1', NULL),"
                                 " (1, 'USER_ADMIN', 'root', NULL), (1, 'PWD_ADMIN', '%1', NULL);")
                      .arg(EncodeBase64(c.stored))
                      .toUtf8());
        r.SetDataSource(path);
        r.Open();
        TdmApplication params(r);
        // CheckLogin holds a value only when the login is accepted. These databases name no user
        // table, so only the administrator can match.
        EXPECT_EQ(CheckLogin(r, data, params, QStringLiteral("root"), QString::fromUtf8(c.typed))
                      .has_value(),
                  c.accepted)
            << c.typed;
    }
}

TEST_F(LoginTest, NoLoginWhenInactiveAndEmptyAdminPassword) {
    // Each of these ACTIVE values counts as inactive. The login then succeeds without a dialog,
    // while the fixture's '1' turns it on.
    for (const char* active : {"0", "", "yes"}) {
        TConnection r;
        const QString path = dir.filePath(QStringLiteral("open%1.res").arg(QLatin1String(active)));
        orv::test::CreateResourceDatabase(
            path, QStringLiteral("INSERT INTO T_APPLICATION VALUES (1, 'ACTIVE', '%1', NULL);")
                      .arg(QLatin1String(active))
                      .toUtf8());
        r.SetDataSource(path);
        r.Open();
        // The state starts with a profile and AllRights false, so the check after the call shows
        // that RunLogin sets AllRights.
        state = TLoginState{QStringLiteral("x"), false};
        typed = {As("never", "asked")};
        TdmApplication params(r);
        EXPECT_TRUE(RunLogin(dialog, r, data, params, state));
        EXPECT_TRUE(state.AllRights);
        EXPECT_EQ(typed.size(), 1); // no dialog
    }
    // With ACTIVE '1' but no PWD_ADMIN row, the administrator is accepted with an empty password.
    TConnection r;
    const QString path = dir.filePath(QStringLiteral("empty.res"));
    orv::test::CreateResourceDatabase(path,
                                      "INSERT INTO T_APPLICATION VALUES (1, 'ACTIVE', '1', NULL),"
                                      " (1, 'USER_ADMIN', 'root', NULL);");
    r.SetDataSource(path);
    r.Open();
    typed = {As("root", "")};
    TdmApplication params(r);
    EXPECT_TRUE(RunLogin(dialog, r, data, params, state));
}

TEST_F(LoginTest, UserTableThatNamesNothingRaisesTheEngineError) {
    TConnection r;
    const QString path = dir.filePath(QStringLiteral("broken.res"));
    // USER_FORM 9 names no form in T_FORM. RunLogin lets the database error through as
    // EDatabaseError instead of reporting a wrong password.
    orv::test::CreateResourceDatabase(path,
                                      "INSERT INTO T_APPLICATION VALUES (1, 'ACTIVE', '1', NULL),"
                                      " (1, 'USER_FORM', '9', NULL);");
    r.SetDataSource(path);
    r.Open();
    typed = {As("jean", "Pomme")};
    TdmApplication params(r);
    EXPECT_THROW(RunLogin(dialog, r, data, params, state), EDatabaseError);
}

TEST_F(LoginTest, FormRightsOfTheProfile) {
    const TResourceCatalogue catalogue(res);
    // Names compare ignoring case.
    TFormRights rights = catalogue.FormRights(2, QStringLiteral("clerk"));
    EXPECT_TRUE(rights.Update);
    EXPECT_FALSE(rights.Insert);
    EXPECT_FALSE(rights.Delete);
    // Boss's row holds -1 in all three command columns.
    rights = catalogue.FormRights(2, QStringLiteral("Boss"));
    EXPECT_TRUE(rights.Update && rights.Insert && rights.Delete);
    rights = catalogue.FormRights(1, QStringLiteral("Boss")); // no row for this form
    EXPECT_FALSE(rights.Update || rights.Insert || rights.Delete);
}
