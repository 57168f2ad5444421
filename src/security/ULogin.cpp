/*
 * Shows the login dialog and checks what is typed in it. RunLogin does nothing when the security
 * parameter ACTIVE is not 1. Otherwise it reopens the dialog until CheckLogin accepts the user or
 * the user cancels. CheckLogin tries the administrator first: the name and the Base64 of the
 * password's Windows-1252 bytes are compared with the security parameters. If that fails, it looks
 * the user up in the table of the form named by USER_FORM, with the columns taken from field
 * definition keys. Each accepted login gives a TLoginState, which the caller keeps for the whole
 * run.
 */
#include "ULogin.h"

#include "UApplication.h"
#include "UBase64.h"
#include "UCatalogue.h"
#include "UDatabase.h"
#include "UDialogs.h"
#include "ULang.h"
#include "ULog.h"
#include "UReflection.h"
#include "UToolkit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QVBoxLayout>
#include <optional>

// The captions set here are the object names. Execute applies the language table to them before
// the dialog is shown.
TfrmLogin::TfrmLogin(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmLogin"));
    MarkAsWindow(this);
    setWindowTitle(QStringLiteral("frmLogin"));
    setFixedSize(300, 170);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    edtUser = new TLabeledEdit(this);
    edtUser->setObjectName(QStringLiteral("edtUser"));
    edtUser->BoundLabel()->setText(QStringLiteral("edtUser"));
    edtUser->setGeometry(24, 30, 252, 24);
    edtPwd = new TLabeledEdit(this);
    edtPwd->setObjectName(QStringLiteral("edtPwd"));
    edtPwd->BoundLabel()->setText(QStringLiteral("edtPwd"));
    edtPwd->setGeometry(24, 84, 252, 24);
    // Every character of the password shows as "#".
    edtPwd->setEchoMode(QLineEdit::Password);
    edtPwd->setStyleSheet(QStringLiteral("lineedit-password-character: 35;"));

    btnOk = new QPushButton(QStringLiteral("btnOk"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnOk->setGeometry(96, 128, 86, 28);
    btnCancel = new QPushButton(QStringLiteral("btnCancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(190, 128, 86, 28);
    // OK accepts and Cancel rejects, and Execute's exec() result is read from these two slots.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmLogin::Execute() {
    // The language is applied before the labels are resized, because translated captions can
    // differ in length from the ones set in the constructor.
    Language().ApplyToForm(this);
    edtUser->BoundLabel()->adjustSize();
    edtPwd->BoundLabel()->adjustSize();
    // When Prompt is set, it replaces the modal exec(), and the focus is not moved to the user
    // field.
    if (Prompt)
        return Prompt(*this);
    edtUser->setFocus();
    return exec() == QDialog::Accepted;
}

namespace {

// The password as the applications made on Windows encoded it: Windows-1252
// bytes. A password holding a character that code page cannot hold has no such
// bytes (the encoder would write one substitute byte for every such character,
// making "a密", "a码" and "ał" one password): it matches no stored password.
std::optional<QByteArray> Ansi(const QString& text) {
    // The text is encoded and then decoded back, and it passes only if neither step flags an error
    // and the round trip gives the same text. For example "é" becomes one byte and decodes back
    // equal, so its bytes are returned.
    QStringEncoder encoder("windows-1252");
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    QStringDecoder decoder("windows-1252");
    const QString back = decoder.decode(bytes);
    if (decoder.hasError() || back != text)
        return std::nullopt;
    return bytes;
}

} // namespace

bool LoginRequired(const TdmApplication& parameters) {
    // Without the ACTIVE parameter the default 0 applies, so no login is asked for.
    return parameters.GetIntParam(psSecurity, QStringLiteral("ACTIVE"), 0) == 1;
}

std::optional<TLoginState> CheckLogin(TConnection& resources, TConnection& data,
                                      const TdmApplication& parameters, const QString& user,
                                      const QString& password) {
    // The administrator, by name and encoded password, letter case included.
    const std::optional<QByteArray> typedBytes = Ansi(password);
    // The name is compared exactly, letter case included. The password passes as Base64 of its
    // bytes, so "abc" (bytes 61 62 63) must match a stored "YWJj". A password with no Windows-1252
    // bytes skips this test and goes on to the user table.
    if (user == parameters.GetParam(psSecurity, QStringLiteral("USER_ADMIN"), QString()) &&
        typedBytes &&
        EncodeBase64(*typedBytes) ==
            parameters.GetParam(psSecurity, QStringLiteral("PWD_ADMIN"), QString())) {
        LogLine(QStringLiteral("login"), QStringLiteral("administrator"));
        // The default state carries AllRights true and an empty profile, which is how the
        // administrator is told apart from a table user.
        return TLoginState{};
    }
    // A user of the application's user table.
    const int userForm = parameters.GetIntParam(psSecurity, QStringLiteral("USER_FORM"), 0);
    // When USER_FORM is missing or not positive, no table is read and the login is refused.
    if (userForm > 0) {
        const TResourceCatalogue catalogue(resources);
        const QString table = catalogue.FormTableName(userForm);
        // Each security parameter holds a field definition key. FieldName turns that key into the
        // column name, and gives an empty name when the key has no definition.
        auto column = [&](const char* parameter) {
            return catalogue.FieldName(
                parameters.GetParam(psSecurity, QLatin1String(parameter), QString()));
        };
        const QString userColumn = column("USER_FIELD");
        const QString passwordColumn = column("PWD_FIELD");
        const QString profileColumn = column("PROFIL_FIELD");
        // The typed texts are statement parameters: they never change the
        // statement. The engine compares them without regard to case.
        TQuery q(data);
        // The table and column names come from the resource catalogue and are put into the text in
        // brackets. Only the typed texts are passed as parameters.
        q.SetSQL(QStringLiteral("SELECT [%1] FROM [%2] WHERE [%3]=:USER_NAME AND [%4]=:USER_PWD")
                     .arg(profileColumn, table, userColumn, passwordColumn));
        q.SetParam(QStringLiteral("USER_NAME"), user);
        q.SetParam(QStringLiteral("USER_PWD"), password);
        q.Open();
        // Only the first matching row is read, and its single column gives the profile.
        if (!q.Eof()) {
            TLoginState state;
            state.CurrentProfile = q.AsString(0);
            state.AllRights = false;
            LogLine(QStringLiteral("login"), QStringLiteral("user ") + user +
                                                 QStringLiteral(", profile ") +
                                                 state.CurrentProfile);
            return state;
        }
    }
    // The refusal is logged with the user name but without the password.
    LogLine(QStringLiteral("login"), QStringLiteral("refused for ") + user);
    return std::nullopt;
}

// Exceptions thrown by CheckLogin are not caught here, so they leave the loop and reach the
// caller.
bool RunLogin(TfrmLogin& dialog, TConnection& resources, TConnection& data,
              const TdmApplication& parameters, TLoginState& state) {
    if (!LoginRequired(parameters)) {
        // With no login asked for, the state is reset to all rights and an empty profile.
        state = TLoginState{};
        return true;
    }
    // The error messages are looked up under the dialog's own section of the language table.
    auto text = [&](const char* key) { return Language().FormText(&dialog, QLatin1String(key)); };
    for (;;) {
        if (!dialog.Execute()) {
            LogLine(QStringLiteral("login"), QStringLiteral("cancelled"));
            return false;
        }
        const QString user = dialog.edtUser->text();
        const QString password = dialog.edtPwd->text();
        // An empty user name is refused before any lookup, and the dialog is shown again.
        if (user.isEmpty()) {
            ShowError(text("msgUserRequired"));
            continue;
        }
        if (const std::optional<TLoginState> checked =
                CheckLogin(resources, data, parameters, user, password)) {
            // `state` is only assigned on success, so a cancel leaves the caller's state
            // unchanged.
            state = *checked;
            return true;
        }
        ShowError(text("msgBadLogin"));
    }
}
