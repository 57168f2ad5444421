#include "FormFixture.h"
#include "UPickList.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

class FormScriptTest : public FormTest {
protected:
    TfrmPickList pickList;
    void SetUp() override {
        FormTest::SetUp();
        SetPickList(&pickList);
    }
    void TearDown() override {
        SetPickList(nullptr);
        FormTest::TearDown();
    }
    QString Call(TfrmForm* form, const QString& name, const QStringList& params = {}) {
        return form->ScriptCall(name, params);
    }
};

// A web server on the loopback address answering every request with one body,
// and keeping the request it was sent.
class TTestServer : public QObject {
public:
    QByteArray Body;
    QByteArray Request;
    TTestServer() {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                Request += socket->readAll();
                if (!Request.contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                              "Content-Length: " +
                              QByteArray::number(Body.size()) + "\r\n\r\n" + Body);
            });
        });
    }
    QString Url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(server.serverPort()).arg(path);
    }

private:
    QTcpServer server;
};

TEST(ScriptRegistration, BodiesAndListsFollowTheirRules) {
    const std::pair<const char*, const char*> bodies[] = {
        {"function () { alert(1); }", "alert(1);"},
        {"function f(a, b) {\r\n  x = 1;\r\n  y = 2;\r\n}", "x = 1;\\n  y = 2;"},
        {"alert(2)", "alert(2"},
        {"function () {}", ""},
    };
    for (const auto& [code, body] : bodies)
        EXPECT_EQ(ScriptBody(QLatin1String(code)), QLatin1String(body)) << code;

    QStringList vars;
    SetGlobalVar(vars, QStringLiteral("Total"), QStringLiteral("12"));
    EXPECT_EQ(GetGlobalVar(vars, QStringLiteral("TOTAL")), QStringLiteral("12"));
    SetGlobalVar(vars, QStringLiteral("total"), QStringLiteral("13"));
    EXPECT_EQ(vars, QStringList{"total=13"});
    SetGlobalVar(vars, QStringLiteral("a=b"), QStringLiteral("1"));
    EXPECT_EQ(GetGlobalVar(vars, QStringLiteral("a=b")), QString());
    SetGlobalVar(vars, QStringLiteral("TOTAL"), QString());
    EXPECT_EQ(GetGlobalVar(vars, QStringLiteral("total")), QString());
}

TEST_F(FormScriptTest, SetStoresHandlersByEventThenByDataset) {
    Start();
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);
    form->ScriptSet(QStringLiteral("DATASET"), QStringLiteral("click"),
                    QStringLiteral("function(){ a(); }"));
    EXPECT_EQ(form->ClickScripts.Value(QStringLiteral("dataset")), QStringLiteral("a();"));
    EXPECT_EQ(form->DatasetScripts.Count(), 0);
    form->ScriptSet(QStringLiteral("DATASET"), QStringLiteral("on_post"),
                    QStringLiteral("function(){ b(); }"));
    EXPECT_EQ(form->DatasetScripts.Value(QStringLiteral("ON_POST")), QStringLiteral("b();"));
    form->ScriptSet(QStringLiteral("dataset"), QStringLiteral("ON_EDIT"),
                    QStringLiteral("function(){ c(); }"));
    EXPECT_EQ(form->DatasetScripts.Value(QStringLiteral("ON_EDIT")), QString());
    form->ScriptSet(QStringLiteral("_NAME"), QStringLiteral("click"),
                    QStringLiteral("function(){ d(); }"));
    form->ScriptSet(QStringLiteral("_name"), QStringLiteral("click"),
                    QStringLiteral("function(){}"));
    EXPECT_EQ(form->ClickScripts.Value(QStringLiteral("_NAME")), QString());
}

TEST_F(FormScriptTest, HostCallFunctions) {
    Start();
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('A'), ('B'), ('C'), ('D')"));
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);

    // Values of captions and fields.
    EXPECT_EQ(Call(form, "getValue", {"_TITLE"}), QStringLiteral("Fiche client"));
    EXPECT_EQ(Call(form, "getValue", {"_NAME"}), QStringLiteral("A"));
    EXPECT_EQ(Call(form, "getValue", {"_UNKNOWN"}), QString());
    EXPECT_EQ(Call(form, "getvalue", {"_NAME"}), QString());
    Call(form, "setValue", {"_NOTES", "un#10deux"});
    EXPECT_EQ(form->ADOTable.State(), TDataSetState::Edit);
    EXPECT_EQ(form->ADOTable.AsString(QStringLiteral("NOTES")), QStringLiteral("un\ndeux"));
    Call(form, "setValue", {"_TITLE", "un#10deux"});
    EXPECT_EQ(Control<QLabel>(form, "_TITLE")->text(), QStringLiteral("un#10deux"));
    Call(form, "setValue", {"_SAVE", "Valider"});
    EXPECT_EQ(Control<QPushButton>(form, "_SAVE")->text(), QStringLiteral("Valider"));
    form->ADOTable.Cancel();

    // Colours are 0x00BBGGRR, in decimal or after "0x".
    Call(form, "setColor", {"_NAME", "0x0000FF"});
    EXPECT_EQ(Call(form, "getColor", {"_NAME"}), QStringLiteral("255"));
    Call(form, "setColor", {"_NAME", "rouge"});
    EXPECT_EQ(Call(form, "getColor", {"_NAME"}), QStringLiteral("255"));
    Call(form, "setColor", {"_TITLE", "65280"});
    EXPECT_EQ(Call(form, "getColor", {"_TITLE"}), QStringLiteral("65280"));
    EXPECT_EQ(Call(form, "getColor", {"_BIRTH"}), QStringLiteral("0"));

    // Global variables, shared through the main window.
    Call(form, "setGlobalVar", {"Mode", "x"});
    EXPECT_EQ(Call(form, "getGlobalVar", {"MODE"}), QStringLiteral("x"));

    // The pick list.
    EXPECT_EQ(Call(form, "pickListCount"), QStringLiteral("0"));
    Call(form, "pickListAdd", {"Paris", "75"});
    EXPECT_EQ(Call(form, "pickListExist", {"Paris"}), QStringLiteral("true"));
    EXPECT_EQ(Call(form, "pickListExist", {"paris"}), QStringLiteral("false"));
    EXPECT_EQ(Call(form, "pickListCount"), QStringLiteral("1"));
    Call(form, "pickListClear");
    EXPECT_EQ(Call(form, "pickListCount"), QStringLiteral("0"));

    // Moves of the table.
    Call(form, "doDataset", {"GOTO", "2"});
    EXPECT_EQ(form->ADOTable.RecNo(), 3);
    Call(form, "doDataset", {"GOTO", "deux"});
    EXPECT_EQ(form->ADOTable.RecNo(), 1);
    EXPECT_EQ(Call(form, "stateDataset", {"FIRST"}), QStringLiteral("true"));
    EXPECT_EQ(Call(form, "stateDataset", {"first"}), QStringLiteral("false"));
    Call(form, "doDataset", {"LAST"});
    EXPECT_EQ(Call(form, "stateDataset", {"LAST"}), QStringLiteral("true"));
    Call(form, "doDataset", {"last"});
    Call(form, "doDataset", {"PREVIOUS"});
    EXPECT_EQ(form->ADOTable.RecNo(), 3);

    // A refused operation is swallowed.
    LogInAs(QStringLiteral("Vendeur"));
    form->CanUpdate = false;
    EXPECT_EQ(Call(form, "setValue", {"_NAME", "Z"}), QString());
    EXPECT_EQ(form->ADOTable.State(), TDataSetState::Browse);
    EXPECT_TRUE(dialogs.Texts().isEmpty());
    EXPECT_EQ(Call(form, "noSuchFunction"), QString());
}

TEST_F(FormScriptTest, WebRequestsAndPicturesFromTheWeb) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    TTestServer server;
    server.Body = png;

    Start("INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE, ATOP,"
          " ALEFT, AWIDTH, AHEIGHT) VALUES (30, 1, 'PHOTO', 7, 10, 300, 80, 80);");
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('A')"));
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);

    // Only plain web addresses, written in small letters, are loaded.
    for (const QString& url :
         {server.Url("a.png").replace(QStringLiteral("http"), QStringLiteral("https")),
          server.Url("a.png").replace(QStringLiteral("http"), QStringLiteral("HTTP"))}) {
        Call(form, "loadImage", {"PHOTO", url});
        EXPECT_EQ(form->ADOTable.State(), TDataSetState::Browse) << url.toStdString();
    }
    EXPECT_TRUE(server.Request.isEmpty());

    Call(form, "loadImage", {"PHOTO", server.Url("a.png")});
    EXPECT_EQ(form->ADOTable.State(), TDataSetState::Edit);
    EXPECT_EQ(form->ADOTable.Value(QStringLiteral("PHOTO")).toByteArray(), png);
    EXPECT_TRUE(server.Request.startsWith("GET /a.png HTTP/1.1"));
    EXPECT_TRUE(server.Request.contains("User-Agent: Mozilla/4.0 (compatible; MSIE 8.0;"));

    server.Body = "<p>Bonjour</p>";
    EXPECT_EQ(Call(form, "getHTTP", {server.Url("page")}), QStringLiteral("<p>Bonjour</p>"));
    EXPECT_EQ(Call(form, "getHTTP", {QStringLiteral("http://127.0.0.1:1/")}), QString());
}

} // namespace
