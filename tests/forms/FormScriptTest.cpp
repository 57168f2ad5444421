/*
 * Checks how forms run their scripts: turning handler text into bodies, global variables, the host
 * functions scripts call, web requests and pictures, the init script and its handlers, error
 * reports with their line, the time and nesting limits, colours and css, and closing a window
 * while its script runs. FormScriptTest registers a pick list after the base set-up and removes it
 * before the base tear-down. Two servers on the loopback address take the web requests: one
 * answers every request with one body, the other never answers. ScriptLifeTest opens forms in a
 * main window, arms a polling timer that closes once ScriptDepth shows a running script, and
 * starts that script inside a nested event loop that runs until the form's QPointer clears.
 */
#include "FormFixture.h"
#include "UPickList.h"
#include "UScriptEngine.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

class FormScriptTest : public FormTest {
protected:
    // The list the pickList host functions work on, registered for the whole test.
    TfrmPickList pickList;
    // Registered only after the base set-up, and cleared before the base tear-down, so it is never
    // left registered once the fixture member is gone.
    void SetUp() override {
        FormTest::SetUp();
        SetPickList(&pickList);
    }
    void TearDown() override {
        SetPickList(nullptr);
        FormTest::TearDown();
    }
    // Calls a host function by name with text arguments and returns its text result; an unknown
    // name gives an empty string.
    QString Call(TfrmForm* form, const QString& name, const QStringList& params = {}) {
        return form->ScriptCall(name, params);
    }
};

// A web server on the loopback address answering every request with one body,
// and keeping the request it was sent.
class TTestServer : public QObject {
public:
    // Sent back for every request until a test changes it.
    QByteArray Body;
    QByteArray ContentType = "application/octet-stream";
    // Everything received since the last clear, over all connections; tests clear it before a
    // request whose start they check.
    QByteArray Request;
    TTestServer() {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                Request += socket->readAll();
                // Answers as soon as the kept bytes hold the end of a head; a request's body is
                // not waited for.
                if (!Request.contains("\r\n\r\n"))
                    return;
                // Content-Length is computed from Body, so the client reads exactly Body's bytes.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + ContentType +
                              "\r\nContent-Length: " + QByteArray::number(Body.size()) +
                              "\r\n\r\n" + Body);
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
    // ScriptBody drops a function's braces and trims the text; a CR LF inside becomes the two
    // characters backslash and n, and the next line's indentation is kept; an empty function gives
    // an empty body.
    const std::pair<const char*, const char*> bodies[] = {
        {"function () { alert(1); }", "alert(1);"},
        {"function f(a, b) {\r\n  x = 1;\r\n  y = 2;\r\n}", "x = 1;\\n  y = 2;"},
        {"alert(2)", "alert(2"},
        {"function () {}", ""},
    };
    for (const auto& [code, body] : bodies)
        EXPECT_EQ(ScriptBody(QLatin1String(code)), QLatin1String(body)) << code;

    QStringList vars;
    // Names match case-insensitively and are stored as name=value; setting an existing name again
    // replaces its entry under the new spelling, so Total then total leave one entry.
    SetGlobalVar(vars, QStringLiteral("Total"), QStringLiteral("12"));
    EXPECT_EQ(GetGlobalVar(vars, QStringLiteral("TOTAL")), QStringLiteral("12"));
    SetGlobalVar(vars, QStringLiteral("total"), QStringLiteral("13"));
    EXPECT_EQ(vars, QStringList{"total=13"});
    // A name holding "=" is never found again.
    SetGlobalVar(vars, QStringLiteral("a=b"), QStringLiteral("1"));
    EXPECT_EQ(GetGlobalVar(vars, QStringLiteral("a=b")), QString());
    // Setting an empty value makes the name read as empty.
    SetGlobalVar(vars, QStringLiteral("TOTAL"), QString());
    EXPECT_EQ(GetGlobalVar(vars, QStringLiteral("total")), QString());
}

TEST_F(FormScriptTest, SetStoresHandlersByEventThenByDataset) {
    Start();
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);
    // A click handler set on DATASET is kept as a click script under that name, not as a dataset
    // event.
    form->ScriptSet(QStringLiteral("DATASET"), QStringLiteral("click"),
                    QStringLiteral("function(){ a(); }"));
    EXPECT_EQ(form->ClickScripts.Value(QStringLiteral("dataset")), QStringLiteral("a();"));
    EXPECT_EQ(form->DatasetScripts.Count(), 0);
    // Dataset events are stored under the upper-case event name, whatever case is passed.
    form->ScriptSet(QStringLiteral("DATASET"), QStringLiteral("on_post"),
                    QStringLiteral("function(){ b(); }"));
    EXPECT_EQ(form->DatasetScripts.Value(QStringLiteral("ON_POST")), QStringLiteral("b();"));
    // Only DATASET in capitals takes dataset events; "dataset" stores nothing under ON_EDIT.
    form->ScriptSet(QStringLiteral("dataset"), QStringLiteral("ON_EDIT"),
                    QStringLiteral("function(){ c(); }"));
    EXPECT_EQ(form->DatasetScripts.Value(QStringLiteral("ON_EDIT")), QString());
    // The empty function set for "_name" leaves nothing under "_NAME", so both spellings reach one
    // entry.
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
    // The form shows the first row, A.
    EXPECT_EQ(Call(form, "getValue", {"_NAME"}), QStringLiteral("A"));
    EXPECT_EQ(Call(form, "getValue", {"_UNKNOWN"}), QString());
    // The function name is case-sensitive: getvalue is unknown and gives empty.
    EXPECT_EQ(Call(form, "getvalue", {"_NAME"}), QString());
    // On a data field, "#10" becomes a line break, and the write puts the table in edit mode; on
    // the label and the button, the text is set as given.
    Call(form, "setValue", {"_NOTES", "un#10deux"});
    EXPECT_EQ(form->ADOTable.State(), TDataSetState::Edit);
    EXPECT_EQ(form->ADOTable.AsString(QStringLiteral("NOTES")), QStringLiteral("un\ndeux"));
    Call(form, "setValue", {"_TITLE", "un#10deux"});
    EXPECT_EQ(Control<QLabel>(form, "_TITLE")->text(), QStringLiteral("un#10deux"));
    Call(form, "setValue", {"_SAVE", "Valider"});
    EXPECT_EQ(Control<QPushButton>(form, "_SAVE")->text(), QStringLiteral("Valider"));
    // Cancels the edit, so the later moves start from browse mode.
    form->ADOTable.Cancel();

    // Colours are 0x00BBGGRR, in decimal or after "0x".
    Call(form, "setColor", {"_NAME", "0x0000FF"});
    // 0x0000FF is red in this byte order: 255.
    EXPECT_EQ(Call(form, "getColor", {"_NAME"}), QStringLiteral("255"));
    Call(form, "setColor", {"_NAME", "rouge"});
    // Text that is not a number leaves the colour as it was.
    EXPECT_EQ(Call(form, "getColor", {"_NAME"}), QStringLiteral("255"));
    Call(form, "setColor", {"_TITLE", "65280"});
    EXPECT_EQ(Call(form, "getColor", {"_TITLE"}), QStringLiteral("65280"));
    // A control whose colour was never set reads 0.
    EXPECT_EQ(Call(form, "getColor", {"_BIRTH"}), QStringLiteral("0"));

    // Global variables, shared through the main window.
    Call(form, "setGlobalVar", {"Mode", "x"});
    // Variable names are case-insensitive.
    EXPECT_EQ(Call(form, "getGlobalVar", {"MODE"}), QStringLiteral("x"));

    // The pick list.
    EXPECT_EQ(Call(form, "pickListCount"), QStringLiteral("0"));
    Call(form, "pickListAdd", {"Paris", "75"});
    // pickListExist compares case-sensitively.
    EXPECT_EQ(Call(form, "pickListExist", {"Paris"}), QStringLiteral("true"));
    EXPECT_EQ(Call(form, "pickListExist", {"paris"}), QStringLiteral("false"));
    EXPECT_EQ(Call(form, "pickListCount"), QStringLiteral("1"));
    Call(form, "pickListClear");
    EXPECT_EQ(Call(form, "pickListCount"), QStringLiteral("0"));

    // Moves of the table.
    Call(form, "doDataset", {"GOTO", "2"});
    // GOTO counts from zero: 2 lands on the third row.
    EXPECT_EQ(form->ADOTable.RecNo(), 3);
    Call(form, "doDataset", {"GOTO", "deux"});
    // A row that is not a number sends the table to the first row.
    EXPECT_EQ(form->ADOTable.RecNo(), 1);
    EXPECT_EQ(Call(form, "stateDataset", {"FIRST"}), QStringLiteral("true"));
    // Operation names are case-sensitive: "first" is not recognised and gives false.
    EXPECT_EQ(Call(form, "stateDataset", {"first"}), QStringLiteral("false"));
    Call(form, "doDataset", {"LAST"});
    EXPECT_EQ(Call(form, "stateDataset", {"LAST"}), QStringLiteral("true"));
    // The lower-case "last" does nothing, so PREVIOUS moves from the fourth row to the third.
    Call(form, "doDataset", {"last"});
    Call(form, "doDataset", {"PREVIOUS"});
    EXPECT_EQ(form->ADOTable.RecNo(), 3);

    // A refused operation is swallowed.
    LogInAs(QStringLiteral("Vendeur"));
    // With the Vendeur profile and CanUpdate off, writes are refused.
    form->CanUpdate = false;
    // The refused write returns empty, leaves the table browsing and shows no box.
    EXPECT_EQ(Call(form, "setValue", {"_NAME", "Z"}), QString());
    EXPECT_EQ(form->ADOTable.State(), TDataSetState::Browse);
    EXPECT_TRUE(dialogs.Texts().isEmpty());
    EXPECT_EQ(Call(form, "noSuchFunction"), QString());
}

TEST_F(FormScriptTest, WebRequestsAndPicturesFromTheWeb) {
    const QByteArray png = PngBytes(8, 8, Qt::red);
    TTestServer server;
    server.Body = png;

    // Adds a PHOTO field of type 7 for loadImage to fill.
    Start("INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE, ATOP,"
          " ALEFT, AWIDTH, AHEIGHT) VALUES (30, 1, 'PHOTO', 7, 10, 300, 80, 80);");
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('A')"));
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);

    // Only plain web addresses, written in small letters, are loaded.
    for (const QString& url :
         {server.Url("a.png").replace(QStringLiteral("http"), QStringLiteral("https")),
          server.Url("a.png").replace(QStringLiteral("http"), QStringLiteral("HTTP"))}) {
        // The https address and the upper-case HTTP scheme are both refused before any request:
        // the table stays browsing, and the server receives nothing.
        Call(form, "loadImage", {"PHOTO", url});
        EXPECT_EQ(form->ADOTable.State(), TDataSetState::Browse) << url.toStdString();
    }
    EXPECT_TRUE(server.Request.isEmpty());

    // A plain http address is fetched; the PNG bytes are stored unchanged and put the table in
    // edit mode.
    Call(form, "loadImage", {"PHOTO", server.Url("a.png")});
    EXPECT_EQ(form->ADOTable.State(), TDataSetState::Edit);
    EXPECT_EQ(form->ADOTable.Value(QStringLiteral("PHOTO")).toByteArray(), png);
    EXPECT_TRUE(server.Request.startsWith("GET /a.png HTTP/1.1"));
    EXPECT_TRUE(server.Request.contains("User-Agent: Mozilla/4.0 (compatible; MSIE 8.0;"));

    server.Body = "<p>Bonjour</p>";
    EXPECT_EQ(Call(form, "getHTTP", {server.Url("page")}), QStringLiteral("<p>Bonjour</p>"));
    // A refused connection gives empty text.
    EXPECT_EQ(Call(form, "getHTTP", {QStringLiteral("http://127.0.0.1:1/")}), QString());

    // A page in Latin-1 keeps its accents; an address with a space or "|" is
    // sent encoded.
    server.Request.clear();
    server.ContentType = "text/html; charset=ISO-8859-1";
    server.Body = "<p>M\xe9t\xe9o \xe0 Saint-\xc9tienne</p>";
    EXPECT_EQ(Call(form, "getHTTP", {server.Url("meteo?c=Saint Etienne|42")}),
              QStringLiteral("<p>Météo à Saint-Étienne</p>"));
    // Request was cleared before this call, so its start is this request's; the space became %20
    // and "|" became %7C.
    EXPECT_TRUE(server.Request.startsWith("GET /meteo?c=Saint%20Etienne%7C42 HTTP/1.1"))
        << server.Request.toStdString();

    // Local files are never read, whatever the function.
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("secret.png"));
    orv::test::WriteFileBytes(local, png);
    // A file: address gives nothing even though the file exists.
    EXPECT_EQ(Call(form, "getHTTP", {QUrl::fromLocalFile(local).toString()}), QString());
    // Cancel drops the edit left by the earlier load, so a null PHOTO below shows that this load
    // stored nothing.
    form->ADOTable.Cancel();
    Call(form, "loadImage", {"PHOTO", QStringLiteral("http:///") + local});
    EXPECT_TRUE(form->ADOTable.Value(QStringLiteral("PHOTO")).isNull());

    // A picture is loaded from memory: nothing is written to the temporary folder.
    form->ADOTable.Cancel();
    server.Request.clear();
    server.ContentType = "image/png";
    server.Body = png;
    QTemporaryDir temp;
    // TMPDIR points at an empty folder during the call and is restored right after; QDir::tempPath
    // reads TMPDIR on Unix, so a temporary file made by the load would show up there.
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toUtf8());
    Call(form, "loadImage", {"PHOTO", server.Url("photo de Lucie.png")});
    qputenv("TMPDIR", savedTemp);
    EXPECT_EQ(form->ADOTable.Value(QStringLiteral("PHOTO")).toByteArray(), png);
    // Spaces in the path are sent as %20.
    EXPECT_TRUE(server.Request.startsWith("GET /photo%20de%20Lucie.png HTTP/1.1"));
    EXPECT_TRUE(QDir(temp.path()).isEmpty());
}

// Waits for the init timer of the form and what it runs.
void WaitForInitScript(TfrmForm* form) {
    QElapsedTimer clock;
    clock.start();
    // Polls for up to 5 s while the init timer is active or a script runs, ScriptDepth being -1
    // when none runs, then processes what those runs queued.
    while (clock.elapsed() < 5000 && (form->TimerInit->isActive() || form->ScriptDepth >= 0))
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    QApplication::processEvents();
}

TEST_F(FormScriptTest, InitScriptRegistersHandlersThatRunOnTheirEvents) {
    // The doubled quotes inside the SQL literal become single quotes in the stored script. It
    // registers three handlers: a function for data changes, a click on SAVE, and ON_POST given as
    // statement text.
    Start(R"sql(UPDATE T_FORM SET JS_ACTION =
'action.onDatasetEvent("ON_DATA_CHANGE", function () {\n' ||
'  action.setGlobalVar("runs", action.getGlobalVar("runs") + "x");\n' ||
'});\n' ||
'$("#SAVE").click(function () { Host.Alert("Nom :#10" + $("#NAME").val()); });\n' ||
'action.onDatasetEvent("ON_POST", "$(''#CODE'').val(''P'');");'
WHERE PK_FORM = 1;)sql");
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('Martin'), ('Petit')"));
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);
    WaitForInitScript(form);
    EXPECT_TRUE(dialogs.Texts().isEmpty()) << dialogs.Texts().join(u'|').toStdString();
    // The data-change handler ran once, right after the init script.
    EXPECT_EQ(GetGlobalVar(Globals(), QStringLiteral("runs")), QStringLiteral("x"));
    // Moving to the next row is a data change, so runs becomes "xx".
    form->ADOTable.Next();
    EXPECT_EQ(GetGlobalVar(Globals(), QStringLiteral("runs")), QStringLiteral("xx"));

    // A click on the button runs its handler; "#10" is a line break in alerts.
    QTest::mouseClick(Control<QPushButton>(form, "_SAVE"), Qt::LeftButton);
    // After Next, the current row is Petit.
    EXPECT_EQ(dialogs.Texts(), QStringList{"Nom :\nPetit"});

    // A handler given as statements runs before the post, inside it.
    form->ADOTable.Edit();
    form->ADOTable.Post();
    // The ON_POST handler sets CODE during the post, so the stored row holds P.
    EXPECT_EQ(form->ADOTable.AsString(QStringLiteral("CODE")), QStringLiteral("P"));
    EXPECT_EQ(form->ScriptDepth, -1);
}

TEST_F(FormScriptTest, ScriptErrorsAreReportedWithTheirLineAndTheFormGoesOn) {
    Start();
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('Martin')"));
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);
    WaitForInitScript(form);
    // 300 ms makes the endless cases end quickly, and 10000 is restored after the loop; any
    // confirmation is answered Yes.
    SetScriptTimeLimit(300);
    dialogs.DefaultConfirmation = TMsgResult::Yes;
    struct Case {
        const char* body;
        const char* start; // the error box begins with
    };
    const Case cases[] = {
        {"x = ;", "Error: Line number 322, "},
        {"var a = 1;\nthrow new Error('en panne');", "Error: Line number 323, en panne"},
        {"while (true) {}", "Error: Line number 322, "},
        {"function f() { return f() + 1; }\nf();", "Error: Line number 322, "},
        // Time spent in host calls is the script's too.
        {"while (true) action.getHTTP('http://127.0.0.1:1/');", "Error: Line number 322, "},
    };
    for (const Case& c : cases) {
        dialogs.Clear();
        // Wraps the body as a function, the form handlers are set with.
        form->ScriptSet(QStringLiteral("_SAVE"), QStringLiteral("click"),
                        QStringLiteral("function () {%1}").arg(QLatin1String(c.body)));
        QTest::mouseClick(Control<QPushButton>(form, "_SAVE"), Qt::LeftButton);
        const QStringList texts = dialogs.Texts();
        ASSERT_FALSE(texts.isEmpty()) << c.body;
        EXPECT_TRUE(texts.last().startsWith(QLatin1String(c.start)))
            << c.body << " -> " << texts.join(u'|').toStdString();
        // Each failed handler leaves no script level running.
        EXPECT_EQ(form->ScriptDepth, -1);
    }
    SetScriptTimeLimit(10000);

    // The form still works and runs its next handler.
    dialogs.Clear();
    form->ScriptSet(QStringLiteral("_SAVE"), QStringLiteral("click"),
                    QStringLiteral("function () { $('#NAME').val('Durand'); }"));
    QTest::mouseClick(Control<QPushButton>(form, "_SAVE"), Qt::LeftButton);
    EXPECT_TRUE(dialogs.Texts().isEmpty()) << dialogs.Texts().join(u'|').toStdString();
    EXPECT_EQ(form->ADOTable.AsString(QStringLiteral("NAME")), QStringLiteral("Durand"));
    // The handler's val write put the table in edit mode.
    EXPECT_EQ(form->ADOTable.State(), TDataSetState::Edit);
}

TEST_F(FormScriptTest, NestingStopsAtElevenLevels) {
    Start();
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('Martin')"));
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);
    WaitForInitScript(form);
    // Each edit handler counts itself and asks for edit mode again, which runs
    // the handler one level deeper until no level is left.
    form->ScriptSet(QStringLiteral("DATASET"), QStringLiteral("ON_EDIT"),
                    QStringLiteral("function () { action.setGlobalVar('n', "
                                   "action.getGlobalVar('n') + 'x'); action.doDataset('EDIT'); }"));
    // Starts the first level; the eleventh handler's doDataset('EDIT') runs no twelfth handler,
    // and reaching that depth shows no box.
    form->ADOTable.Edit();
    EXPECT_EQ(GetGlobalVar(Globals(), QStringLiteral("n")), QString(11, u'x'));
    EXPECT_EQ(form->ScriptDepth, -1);
    EXPECT_TRUE(dialogs.Texts().isEmpty()) << dialogs.Texts().join(u'|').toStdString();
}

TEST_F(FormScriptTest, ControlsPublishTheirColourAndCssValuesAreNeverRun) {
    Start();
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('Martin')"));
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);
    WaitForInitScript(form);
    // Colours given as #RRGGBB read back in the 0x00BBGGRR form: #FF8000 is 0x0080FF = 33023,
    // #0000ff is 0xFF0000 = 16711680, and 0x00FF00 set through Color stays 65280. A css value
    // holding script text is not run. With AGE empty, 'left' takes '25' and moves the control to x
    // 25, and the quotes around the Caption value are dropped.
    form->RunScript(
        QStringLiteral("$('#NAME').css('background-color', '#FF8000');\n"
                       "$('#TITLE').css('background-color', '#0000ff');\n"
                       "Form._CITY.Color = 0x00FF00;\n"
                       "action.setGlobalVar('bg', $('#NAME').css('background-color') + ',' +\n"
                       "  Form._TITLE.Color + ',' + Form._CITY.Color);\n"
                       "$('#NAME').css('left', \"1; action.setGlobalVar('inj', 'yes')\");\n"
                       "$('#NAME').css('left', $('#AGE').val() || '25');\n"
                       "$('#TITLE').css('Caption', \"'Total'\");"),
        false);
    EXPECT_TRUE(dialogs.Texts().isEmpty()) << dialogs.Texts().join(u'|').toStdString();
    EXPECT_EQ(GetGlobalVar(Globals(), QStringLiteral("bg")),
              QStringLiteral("33023,16711680,65280"));
    // The palette's Base colour holds the same colour in RGB order.
    EXPECT_EQ(Control<QWidget>(form, "_NAME")->palette().color(QPalette::Base),
              QColor(255, 128, 0));
    EXPECT_EQ(GetGlobalVar(Globals(), QStringLiteral("inj")), QString());
    EXPECT_EQ(Control<QWidget>(form, "_NAME")->x(), 25);
    EXPECT_EQ(Control<QLabel>(form, "_TITLE")->text(), QStringLiteral("Total"));
}

// A web server on the loopback address that reads requests and never answers.
class TSilentServer : public QObject {
public:
    // Reads and discards what arrives and never writes, so a request to it waits until its caller
    // ends it.
    TSilentServer() {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
        });
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()); }

private:
    QTcpServer server;
};

// Closing a window whose script is running stops the script; the window goes
// once the script has unwound, and the busy cursor is given back.
class ScriptLifeTest : public FormScriptTest {
protected:
    // QPointer clears it when the form is deleted; GoneAfter and the polling timers test it.
    QPointer<TfrmForm> form;

    // Set in the constructor, before SetUp, so that Start opens the forms in a main window.
    ScriptLifeTest() { withMainWindow = true; }

    void SetUp() override {
        FormScriptTest::SetUp();
        // 60 s keeps the runaway guard from stopping the endless handlers before the close does;
        // TearDown restores 10000 before the base tear-down.
        SetScriptTimeLimit(60000);
    }
    void TearDown() override {
        SetScriptTimeLimit(10000);
        FormScriptTest::TearDown();
    }
    // Leaves the form open on the Martin row with its init script done, so a later close meets
    // only the script the test starts.
    void OpenClients(const QByteArray& extra = {}) {
        Start(extra);
        Exec(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('Martin')"));
        form = Open(1);
        ASSERT_TRUE(form);
        WaitForInitScript(form);
    }
    // Closes the window from the event loop once a script of it runs.
    void CloseWhenRunning(const std::function<void()>& close) {
        // Parented to the main window, so a timer that never fired goes with it. Every 5 ms it
        // checks whether the form runs a script, and the first tick that finds one calls close.
        // The timer is deleted later, not at once, because the lambda runs inside its own tick.
        // Ticks arriving while the script loops are what let the close happen during the script.
        auto* poll = new QTimer(w.get());
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, close] {
            if (!form || form->ScriptDepth < 0)
                return;
            poll->deleteLater();
            close();
        });
        poll->start(5);
    }
    void CloseFormWhenRunning() {
        CloseWhenRunning([this] { form->SubWindow()->close(); });
    }
    // Does what starts the script from inside a running event loop, as the
    // program does, and runs that loop until the window is gone.
    bool GoneAfter(const std::function<void()>& start) {
        QEventLoop loop;
        // start runs from inside loop.exec, as an event from the program's own loop would.
        QTimer::singleShot(0, &loop, start);
        auto* check = new QTimer(&loop);
        // Quits once the form is gone; the 8 s single shot ends a run in which it never goes, and
        // check, a child of the loop, goes with it.
        QObject::connect(check, &QTimer::timeout, &loop, [this, &loop] {
            if (!form)
                loop.quit();
        });
        check->start(10);
        QTimer::singleShot(8000, &loop, &QEventLoop::quit);
        loop.exec();
        // True only if the form was deleted.
        return !form;
    }
    QString Global(const char* name) {
        // Reads the main window's variables; empty when there is none.
        return w ? GetGlobalVar(*w->GlobalVars(), QLatin1String(name)) : QString();
    }
};

TEST_F(ScriptLifeTest, ClosingDuringAControlScriptStopsItAndFreesTheWindowAfterwards) {
    OpenClients();
    struct Case {
        const char* control;
        const char* event;
    };
    const Case cases[] = {{"_NAME", "click"},
                          {"_CITY", "dblclick"},
                          {"_TITLE", "click"},
                          {"_NAME", "mouseover"},
                          {"_SAVE", "click"}};
    for (const Case& c : cases) {
        // A case that passed closed the form, so the next case opens it again.
        if (!form)
            form = Open(1);
        ASSERT_TRUE(form);
        WaitForInitScript(form);
        const QString name = QLatin1String(c.control);
        form->ScriptSet(name, QLatin1String(c.event),
                        QStringLiteral("function () { while (true) {} }"));
        CloseFormWhenRunning();
        QWidget* control = Control<QWidget>(form, c.control);
        // Shown so that the mouse events reach it.
        control->show();
        // An editable combo box takes its mouse events on its line edit, so the events are sent
        // there.
        if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit())
            control = combo->lineEdit();
        const QByteArray event = c.event;
        EXPECT_TRUE(GoneAfter([control, event] {
            if (event == "click")
                QTest::mouseClick(control, Qt::LeftButton);
            else if (event == "dblclick")
                QTest::mouseDClick(control, Qt::LeftButton);
            else
                QTest::mouseMove(control);
        })) << c.control
            << ' ' << c.event;
        // The busy cursor shown while the script ran was given back.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.control << ' ' << c.event;
    }
    EXPECT_TRUE(dialogs.Texts().isEmpty()) << dialogs.Texts().join(u'|').toStdString();
}

TEST_F(ScriptLifeTest, ClosingDuringTheInitScriptRunsNothingMore) {
    Start(R"sql(UPDATE T_FORM SET JS_ACTION =
'action.onDatasetEvent("ON_DATA_CHANGE", function () { action.setGlobalVar("change", "1"); });' ||
'while (true) {}' WHERE PK_FORM = 1;)sql");
    // Opened without running the event loop, so that the close is armed before
    // the init timer can start the endless script (on a loaded machine the
    // timer is already due when the window has been built).
    form = qobject_cast<TfrmForm*>(w->OpenObject(1, 0, QStringLiteral("1")));
    ASSERT_TRUE(form);
    // Armed before any event is processed, so the close is ready when the init timer starts the
    // script.
    CloseFormWhenRunning();
    // The init timer runs the script from the event loop.
    EXPECT_TRUE(GoneAfter([] {}));
    // The script stopped before its data-change handler could run.
    EXPECT_EQ(Global("change"), QString());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ScriptLifeTest, ClosingDuringAWebRequestEndsTheRequest) {
    TSilentServer server;
    OpenClients();
    form->ScriptSet(QStringLiteral("_NAME"), QStringLiteral("click"),
                    QStringLiteral("function () { action.getHTTP('%1'); "
                                   "action.setGlobalVar('after', 'yes'); }")
                        .arg(server.Url()));
    // Closes once the click handler is inside getHTTP.
    CloseFormWhenRunning();
    // The server never answers: the window goes without waiting for the time-out.
    QWidget* name = Control<QWidget>(form, "_NAME");
    EXPECT_TRUE(GoneAfter([name] { QTest::mouseClick(name, Qt::LeftButton); }));
    // The statement after getHTTP never ran.
    EXPECT_EQ(Global("after"), QString());
}

TEST_F(ScriptLifeTest, ClosingAFormWhoseScriptWaitsUnderAnotherFormsScript) {
    OpenClients();
    // A second form, whose script is run above the clients' script.
    QPointer<TfrmForm> orders = Open(2);
    ASSERT_TRUE(orders);
    WaitForInitScript(orders);
    form->ScriptSet(QStringLiteral("_NAME"), QStringLiteral("click"),
                    QStringLiteral("function () { while (true) {} }"));
    // While the clients' script runs, a script of the orders runs above it
    // (as a click there would start it) and the clients' form is closed then.
    CloseWhenRunning([this, orders] {
        // The inner poll is armed inside the outer one and still sees the clients' script running,
        // so it closes the clients' window while the orders' script, run next, sits above it.
        CloseWhenRunning([this] { form->SubWindow()->close(); });
        // Busy-waits 200 ms, long enough for the inner poll to fire during this script.
        orders->RunScript(QStringLiteral("var t = new Date(); while (new Date() - t < 200) {}\n"
                                         "action.setGlobalVar('orders', 'done');"),
                          false);
    });
    QWidget* name = Control<QWidget>(form, "_NAME");
    EXPECT_TRUE(GoneAfter([name] { QTest::mouseClick(name, Qt::LeftButton); }));
    // The orders' form stays open and its script ran to its end.
    EXPECT_TRUE(orders);
    EXPECT_EQ(Global("orders"), QStringLiteral("done"));
    EXPECT_TRUE(dialogs.Texts().isEmpty()) << dialogs.Texts().join(u'|').toStdString();
}

// A dialog service whose input box closes the window before it answers, as a
// user quitting the program while a box is up would.
class TClosingDialogs : public TScriptedDialogService {
public:
    // Runs before the queued answer is returned, so the window closes while the box is up.
    std::function<void()> OnInput;
    std::optional<QString> InputBox(const QString& title, const QString& prompt,
                                    const QString& value) override {
        if (OnInput)
            OnInput();
        return TScriptedDialogService::InputBox(title, prompt, value);
    }
};

TEST_F(ScriptLifeTest, ClosingDuringAPromptOrQuittingStopsTheScript) {
    TClosingDialogs boxes;
    OpenClients();
    SetDialogService(&boxes);
    // The answer the prompt would get; the close comes before it is used.
    boxes.QueueInput(QStringLiteral("x"));
    boxes.OnInput = [this] { form->SubWindow()->close(); };
    form->ScriptSet(QStringLiteral("_NAME"), QStringLiteral("click"),
                    QStringLiteral("function () { prompt('Nom ?', ''); "
                                   "action.setGlobalVar('after', 'yes'); }"));
    QWidget* name = Control<QWidget>(form, "_NAME");
    EXPECT_TRUE(GoneAfter([name] { QTest::mouseClick(name, Qt::LeftButton); }));
    // The prompt's script stopped: after was never set.
    EXPECT_EQ(Global("after"), QString());

    // Quitting: the program closes once the script has unwound.
    form = Open(1);
    ASSERT_TRUE(form);
    WaitForInitScript(form);
    form->ScriptSet(QStringLiteral("_NAME"), QStringLiteral("click"),
                    QStringLiteral("function () { while (true) {} }"));
    // Closes the whole main window while the clients' script loops.
    CloseWhenRunning([this] { w->close(); });
    name = Control<QWidget>(form, "_NAME");
    EXPECT_TRUE(GoneAfter([name] { QTest::mouseClick(name, Qt::LeftButton); }));
    QApplication::processEvents();
    // The main window is hidden once the script has unwound.
    EXPECT_FALSE(w->isVisible());
    // boxes is destroyed when the test body returns, before TearDown runs, so the fixture's own
    // service is put back first.
    SetDialogService(&dialogs);
}

} // namespace
