// Scripts written for Windows JScript using automation objects, run on a real
// form: files, web requests, programs and the data database.

#include "FormFixture.h"
#include "TestSupport.h"
#include "UScriptEngine.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// A currency field among the clients' fields.
const QByteArray kPrice =
    "INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE, ATOP, ALEFT,"
    " AWIDTH, AHEIGHT) VALUES (31, 1, 'PRICE', 3, 10, 300, 80, 20);";

// Runs scripts on the clients' form of a fresh application and reads back what they leave in the
// global variables and in the dialog service; each test builds its own form through Start and
// OpenClients.
class FormAutomationTest : public FormTest {
protected:
    // Each test's own folder, removed with its contents when the fixture is destroyed; scripts
    // name it through %DIR% in Run, and through its plain path where RunScript is called directly.
    QTemporaryDir files;

    // Inserts two rows that the later checks depend on: Martin, active (-1), with a birth date and
    // price 12.5; and Petit, inactive, with no birth date and price 3.25. The PRICE column is
    // there only when Start was given kPrice. When the form fails to open, the failure is recorded
    // and null is returned, so callers stop with ASSERT_TRUE.
    TfrmForm* OpenClients() {
        Exec(
            QStringLiteral("INSERT INTO CLIENTS (NAME, AGE, BIRTH, ACTIVE, PRICE) VALUES "
                           "('Martin', 40, '1984-03-02', -1, 12.5), ('Petit', 30, NULL, 0, 3.25)"));
        TfrmForm* form = Open(1);
        EXPECT_TRUE(form);
        return form;
    }
    // Runs a script on the form as its handlers run; `dir` in the text is the
    // test's folder written the Windows way.
    void Run(TfrmForm* form, QString script) {
        // dir is a copy, so replacing in it leaves the folder path untouched. Each slash becomes
        // two backslash characters, which a JScript string literal reads back as one: a folder
        // /tmp/x appears in the script text as \\tmp\\x and in the string's value as \tmp\x.
        QString dir = files.path();
        script.replace(QStringLiteral("%DIR%"), dir.replace(u'/', QStringLiteral("\\\\")));
        form->RunScript(script, false);
    }
    // An unset variable reads as an empty string, which the tests use to show that a statement
    // never ran.
    QString Var(const char* name) { return GetGlobalVar(Globals(), QLatin1String(name)); }
    // Script errors come out as dialog texts, so an empty join means the run showed no box at all.
    QString Errors() const { return dialogs.Texts().join(u'|'); }
};

TEST_F(FormAutomationTest, FileSystemObjectReadsAndWritesFilesAsWindowsDid) {
    // kPrice adds the PRICE field that OpenClients fills.
    Start(kPrice);
    TfrmForm* form = OpenClients();
    ASSERT_TRUE(form);
    // The numbers are the FileSystemObject constants: in OpenTextFile, mode 1 reads, 2 writes and
    // 8 appends, and format 0 is ASCII while -1 is Unicode. GetSpecialFolder(2) is the temporary
    // folder, and DeleteFile takes a wildcard.
    Run(form, QStringLiteral(R"js(
var fso = new ActiveXObject("Scripting.FileSystemObject");
var dir = fso.BuildPath("%DIR%", "sortie");
if (!fso.FolderExists(dir)) fso.CreateFolder(dir);
var f = fso.CreateTextFile(dir + "\\a.txt", true);
f.WriteLine("Élève");
f.Write("x");
f.WriteBlankLines(1);
f.Close();
var t = fso.OpenTextFile(dir + "\\a.txt", 8);
t.WriteLine("fin");
t.Close();
var r = fso.OpenTextFile(dir + "\\a.txt", 1, false, 0);
var lines = [];
while (!r.AtEndOfStream) lines.push(r.ReadLine());
r.Close();
action.setGlobalVar("lines", lines.join("|"));
var u = fso.OpenTextFile(dir + "\\u.txt", 2, true, -1);
u.Write("é");
u.Close();
action.setGlobalVar("unicode", fso.OpenTextFile(dir + "\\u.txt", 1, false, -1).ReadAll());
fso.CopyFile(dir + "\\a.txt", dir + "\\b.txt");
fso.MoveFile(dir + "\\b.txt", dir + "\\c.txt");
var names = [];
for (var e = new Enumerator(fso.GetFolder(dir).Files); !e.atEnd(); e.moveNext())
  names.push(e.item().Name + ":" + e.item().Size);
action.setGlobalVar("files", names.join(","));
var p = dir + "\\rapport.final.txt";
action.setGlobalVar("names", [fso.GetFileName(p), fso.GetBaseName(p), fso.GetExtensionName(p),
  fso.GetFileName(fso.GetParentFolderName(p)), fso.FileExists(dir + "\\c.txt"),
  fso.FileExists(dir + "\\b.txt"), fso.GetFile(dir + "\\c.txt").DateLastModified.getFullYear() > 2000,
  fso.GetSpecialFolder(2).Path != ""].join("|"));
try { fso.OpenTextFile(dir + "\\absent.txt"); } catch (err) { action.setGlobalVar("missing", "oui"); }
try { fso.CreateTextFile(dir + "\\c.txt", false); } catch (err) { action.setGlobalVar("exists", "oui"); }
fso.CopyFolder(dir, "%DIR%\\copie");
fso.CreateFolder("%DIR%\\copie\\sous");
var folders = [];
for (var e = new Enumerator(fso.GetFolder("%DIR%").SubFolders); !e.atEnd(); e.moveNext())
  folders.push(e.item().Name + ":" + e.item().Files.Count + ":" + e.item().SubFolders.Count);
action.setGlobalVar("folders", folders.join(",") + "|" + /^rad[0-9A-F]{5}\.tmp$/.test(fso.GetTempName()));
fso.DeleteFolder("%DIR%\\copie");
fso.DeleteFile(dir + "\\*.txt");
action.setGlobalVar("left", fso.GetFolder(dir).Files.Count + ":" + fso.FolderExists("%DIR%\\copie"));
)js"));
    EXPECT_EQ(Errors(), QString());
    // Write("x") leaves its line open and WriteBlankLines(1) only ends it, so appending "fin"
    // gives three lines rather than an empty fourth.
    EXPECT_EQ(Var("lines"), QStringLiteral("Élève|x|fin"));
    EXPECT_EQ(Var("unicode"), QStringLiteral("é"));
    // ASCII files are Windows-1252 with CR LF line ends; Unicode files UTF-16LE with a mark.
    const QByteArray ansi = "\xC9l\xE8ve\r\nx\r\nfin\r\n";
    // a.txt and its copy c.txt both hold the 15 bytes of ansi: five one-byte letters, CR LF, x, CR
    // LF, fin, CR LF. u.txt holds 4 bytes, two for the byte-order mark and two for é. b.txt is
    // absent because it was moved, and the names come in alphabetical order.
    EXPECT_EQ(Var("files"), QStringLiteral("a.txt:%1,c.txt:%1,u.txt:4").arg(ansi.size()));
    // GetBaseName drops only the last extension, so rapport.final stays. The parent folder's name
    // is sortie, c.txt exists and b.txt no longer does, and the modification-year check and the
    // temporary-folder check each come out true.
    EXPECT_EQ(Var("names"),
              QStringLiteral("rapport.final.txt|rapport.final|txt|sortie|true|false|true|true"));
    // Opening a file that does not exist throws into the script's catch.
    EXPECT_EQ(Var("missing"), QStringLiteral("oui"));
    // Creating a file that already exists, with overwrite set to false, throws as well.
    EXPECT_EQ(Var("exists"), QStringLiteral("oui"));
    // copie holds the three copied files plus the sous folder made inside it, while sortie holds
    // the same three files and no folder; the part after "|" is the GetTempName pattern check.
    EXPECT_EQ(Var("folders"), QStringLiteral("copie:3:1,sortie:3:0|true"));
    // DeleteFolder removes copie with its contents, and the wildcard deletes all three .txt files,
    // leaving sortie empty.
    EXPECT_EQ(Var("left"), QStringLiteral("0:false"));
}

TEST_F(FormAutomationTest, FileSystemObjectWritesTheBytesOfEachFormat) {
    Start(kPrice);
    TfrmForm* form = OpenClients();
    ASSERT_TRUE(form);
    Run(form, QStringLiteral(R"js(
var fso = new ActiveXObject("Scripting.FileSystemObject");
var a = fso.CreateTextFile("%DIR%\\ansi.txt");
a.WriteLine("Prix : 5 €");
a.Close();
var w = fso.CreateTextFile("%DIR%\\wide.txt", true, true);
w.Write("A€");
w.Close();
)js"));
    EXPECT_EQ(Errors(), QString());
    // CreateTextFile without the Unicode flag writes one byte per character in Windows-1252, and
    // WriteLine ends the line with CR LF.
    EXPECT_EQ(orv::test::ReadFileBytes(files.filePath(QStringLiteral("ansi.txt"))),
              QByteArray("Prix : 5 \x80\r\n"));
    // The length 6 is passed because the bytes contain a NUL, where the C-string constructor would
    // stop; after the two-byte mark, each character takes two bytes, low byte first.
    EXPECT_EQ(orv::test::ReadFileBytes(files.filePath(QStringLiteral("wide.txt"))),
              QByteArray("\xFF\xFE"
                         "A\0\xAC\x20",
                         6));
}

// A web server on the loopback address: each request gets the answer queued
// for it; requests are kept.
class TWebServer : public QObject {
public:
    // Consumed in order, one per complete request; once the list is empty, a request gets no bytes
    // at all.
    QList<QByteArray> Answers;
    // Each whole request, head and body, exactly as received.
    QList<QByteArray> Requests;
    // Milliseconds between taking an answer and writing it.
    int DelayMs = 0;
    // Counted inside the timer, whose context object is the socket: if the socket is destroyed
    // before the delay runs out, the write never happens and the count stays where it was.
    int Written = 0; // answers written so far
    TWebServer() {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = server.nextPendingConnection();
            // Holds the bytes of a connection that do not yet form a whole request; freed when its
            // socket is destroyed.
            auto* buffer = new QByteArray;
            connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
            // A request may arrive over several reads, so bytes pile up until both the head and
            // the announced body are there.
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray head = buffer->left(end);
                // The header is found case-insensitively; 15 is the length of "content-length:".
                // For "Content-Length: 25", the text after it is " 25", cut at the CR and trimmed
                // to 25. With no such header, the body length is 0.
                const qsizetype at = head.toLower().indexOf("content-length:");
                const int length =
                    at < 0 ? 0 : head.mid(at + 15).split('\r').first().trimmed().toInt();
                // Waits for the rest of the body: a head ending at offset 100 with length 25 needs
                // 129 bytes.
                if (buffer->size() < end + 4 + length)
                    return;
                Requests.append(buffer->left(end + 4 + length));
                // Removes only this request, so a further request on the same connection is parsed
                // from its own start.
                buffer->remove(0, end + 4 + length);
                const QByteArray answer = Answers.isEmpty() ? QByteArray() : Answers.takeFirst();
                QTimer::singleShot(DelayMs, socket, [this, socket, answer] {
                    socket->write(answer);
                    ++Written;
                });
            });
        });
    }
    QString Url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(server.serverPort()).arg(path);
    }
    // Each line in headers must end with CR LF. Content-Length is always computed from the body,
    // so callers never pass one.
    static QByteArray Answer(const QByteArray& status, const QByteArray& headers,
                             const QByteArray& body) {
        return "HTTP/1.1 " + status + "\r\n" + headers +
               "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

private:
    QTcpServer server;
};

TEST_F(FormAutomationTest, XmlHttpSendsRequestsAndReadsAnswers) {
    TWebServer web;
    // Answers go out in request order: the 404 to the synchronous POST, then the 200 to the
    // asynchronous GET sent after it.
    web.Answers = {
        TWebServer::Answer("404 Not Found",
                           "Content-Type: text/plain; charset=windows-1252\r\nX-Test: un\r\n",
                           "caf\xE9"),
        TWebServer::Answer("200 OK", "Content-Type: text/html\r\n", "<p>d\xC3\xA9j\xC3\xA0</p>"),
    };
    Start(kPrice);
    TfrmForm* form = OpenClients();
    ASSERT_TRUE(form);
    // Port 1 on the loopback address refuses the connection, and the file: address fails as well;
    // both failures are caught, adding to "failed" in that order.
    Run(form, QStringLiteral(R"js(
var x = new ActiveXObject("MSXML2.XMLHTTP");
x.open("POST", "%1", false);
x.setRequestHeader("Content-Type", "application/x-www-form-urlencoded");
x.send("nom=Andr%C3%A9&ville=Lyon");
action.setGlobalVar("sync", [x.readyState, x.status, x.statusText, x.responseText,
  x.getResponseHeader("x-test")].join("|"));
var y = new ActiveXObject("Microsoft.XMLHTTP");
var states = "";
y.open("GET", "%2", true);
y.onreadystatechange = function () {
  states += y.readyState;
  if (y.readyState == 4) action.setGlobalVar("async", states + "|" + y.status + "|" + y.responseText);
};
y.send();
try {
  var z = new ActiveXObject("MSXML2.ServerXMLHTTP.6.0");
  z.open("GET", "http://127.0.0.1:1/", false);
  z.send();
} catch (e) { action.setGlobalVar("failed", "oui"); }
try {
  var local = new ActiveXObject("MSXML2.XMLHTTP");
  local.open("GET", "file:///etc/hostname", false);
  local.send();
} catch (e) { action.setGlobalVar("failed", action.getGlobalVar("failed") + ", pas de fichier"); }
)js")
                  .arg(web.Url("form"), web.Url("page")));
    EXPECT_EQ(Errors(), QString());
    // readyState is 4 after the synchronous send, the body is decoded by its windows-1252 charset,
    // and the header is found under a lower-case name.
    EXPECT_EQ(Var("sync"), QStringLiteral("4|404|Not Found|café|un"));
    // The state changes seen after send are 2, 3 and 4; the UTF-8 body of a response that names no
    // charset reads as déjà.
    EXPECT_EQ(Var("async"), QStringLiteral("234|200|<p>déjà</p>"));
    // Refused connections fail, and only web addresses are requested.
    EXPECT_EQ(Var("failed"), QStringLiteral("oui, pas de fichier"));
    // Only the two loopback requests reached the server.
    ASSERT_EQ(web.Requests.size(), 2);
    EXPECT_TRUE(web.Requests[0].startsWith("POST /form HTTP/1.1\r\n"));
    EXPECT_TRUE(web.Requests[0].contains("Content-Type: application/x-www-form-urlencoded\r\n"));
    EXPECT_TRUE(web.Requests[0].contains("User-Agent: Mozilla/4.0 (compatible; MSIE 8.0;"));
    // The body is sent as given, with its percent escapes untouched.
    EXPECT_TRUE(web.Requests[0].endsWith("\r\n\r\nnom=Andr%C3%A9&ville=Lyon"));
    EXPECT_TRUE(web.Requests[1].startsWith("GET /page HTTP/1.1\r\n"));
}

TEST_F(FormAutomationTest, ClosingTheFormWhileARequestWaitsStopsTheScriptSafely) {
    TWebServer web;
    // The answer waits 5 s, longer than the 4 s the loop below runs, so only an early end of the
    // request can free the window in time.
    web.DelayMs = 5000;
    web.Answers = {TWebServer::Answer("200 OK", "", "tard")};
    Start(kPrice);
    TfrmForm* form = OpenClients();
    ASSERT_TRUE(form);
    // Becomes null when the form object is deleted, which is how the loop sees the window go.
    QPointer<TfrmForm> alive(form);
    // Closes the window 50 ms in, while the synchronous send is waiting.
    QTimer::singleShot(50, form->SubWindow(), [form] { form->SubWindow()->close(); });
    // The script starts from a running event loop, as the program starts it;
    // the window goes once the script has unwound back to that loop.
    const QString script = QStringLiteral(R"js(
var x = new ActiveXObject("MSXML2.XMLHTTP");
x.onreadystatechange = function () { action.setGlobalVar("state", x.readyState); };
x.open("GET", "%1", false);
x.send();
action.setGlobalVar("after", "oui");
)js")
                               .arg(web.Url("lent"));
    QEventLoop loop;
    // Starts the script from inside loop.exec, so the close timer and the polling below fire while
    // send waits.
    QTimer::singleShot(0, &loop, [&] { Run(form, script); });
    QTimer check;
    // Polls every 10 ms and leaves the loop once the form is deleted; the 4 s single shot ends a
    // run in which that never happens.
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (!alive)
            loop.quit();
    });
    check.start(10);
    QTimer::singleShot(4000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(alive);
    // The request ended with the window, long before the server's answer.
    EXPECT_EQ(web.Written, 0);
    // The statement after send never ran.
    EXPECT_EQ(Var("after"), QString());
}

TEST_F(FormAutomationTest, ShellRunsProgramsWithoutAShellUnlessAsked) {
    Start(kPrice);
    TfrmForm* form = OpenClients();
    ASSERT_TRUE(form);
    const QString dir = files.path();
    // A file that the rm word of the third command would remove if ";" split the command line.
    orv::test::WriteFileBytes(dir + QStringLiteral("/keep"), "k");
    // Answers the first Popup, whose 4 + 32 asks Yes/No with a question icon; Yes comes back as 6.
    // The second Popup, given only a text, returns 1.
    dialogs.QueueAnswer(TMsgResult::Yes);
    qputenv("ORV_TEST_VAR", "valeur");
    // RunScript is called directly instead of Run, because these commands take the folder with
    // forward slashes, put in by arg. With a true third argument, each Run waits and returns the
    // program's exit code; a program that cannot be found throws.
    form->RunScript(QStringLiteral(R"js(
var sh = new ActiveXObject("WScript.Shell");
var out = [];
out.push(sh.Run("cmd /c exit 3", 0, true));
out.push(sh.Run("cmd.exe /c echo bonjour > %1/echo.txt", 0, true));
out.push(sh.Run("touch %1/a;rm -f %1/keep", 1, true));
out.push(sh.Run('"/bin/sh" -c "exit 4"', 1, true));
out.push(sh.Popup("Continuer ?", 0, "Question", 4 + 32));
out.push(sh.Popup("Terminé"));
out.push(sh.ExpandEnvironmentStrings("%ORV_TEST_VAR%-%ORV_NOT_SET%"));
try { sh.Run("programme_introuvable_xyz", 1, true); } catch (e) { out.push("introuvable"); }
action.setGlobalVar("shell", out.join("|"));
)js")
                        .arg(dir),
                    false);
    EXPECT_EQ(dialogs.Texts(), (QStringList{"Continuer ?", "Terminé"}));
    qunsetenv("ORV_TEST_VAR");
    // In order: exit 3 through cmd, 0 from echo, 0 from touch, 4 from /bin/sh, 6 and 1 from the
    // popups, the set variable expanded while the unset one keeps its percent signs, and the
    // caught failure.
    EXPECT_EQ(Var("shell"), QStringLiteral("3|0|0|4|6|1|valeur-%ORV_NOT_SET%|introuvable"));
    // cmd.exe /c runs its line through a shell, so the redirection wrote the file, with an LF line
    // end.
    EXPECT_EQ(orv::test::ReadFileBytes(dir + QStringLiteral("/echo.txt")), "bonjour\n");
    // The command line's ";" is part of an argument, not a second command.
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/a;rm")));
    // touch received a;rm as a file name, so rm never ran.
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/keep")));
}

TEST_F(FormAutomationTest, AdoReadsAndWritesTheApplicationsDataOnly) {
    Start(kPrice);
    TfrmForm* form = OpenClients();
    ASSERT_TRUE(form);
    // The connection string names another database file, yet every query here reads the CLIENTS
    // rows inserted by OpenClients. Open's 3 and 1 are ADO's static cursor and read-only lock. In
    // CreateParameter, 202 is a wide string, 3 an integer and 1 an input, so the SQL inside the
    // value is stored as text.
    form->RunScript(QStringLiteral(R"js(
var cn = new ActiveXObject("ADODB.Connection");
cn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Autre\\base.mdb");
var rs = new ActiveXObject("ADODB.Recordset");
rs.Open("SELECT NAME, AGE, BIRTH, ACTIVE, PRICE FROM CLIENTS WHERE NAME LIKE 'M%' OR ACTIVE = false ORDER BY NAME", cn, 3, 1);
var out = [rs.RecordCount, rs.Fields.Count, rs.Fields.Item(0).Name];
while (!rs.EOF) {
  var birth = rs("BIRTH").Value;
  out.push(rs("NAME") + "/" + rs.Fields("AGE").Value + "/" +
    (birth === null ? "null" : birth.getFullYear() + "-" + (birth.getMonth() + 1)) + "/" +
    rs.Fields(3).Value + "/" + rs("PRICE").Value);
  rs.MoveNext();
}
rs.MoveFirst();
out.push(rs.BOF + "," + rs("NAME").Value);
rs.Close();
cn.Execute("UPDATE CLIENTS SET AGE = AGE + 1 WHERE NAME = 'Martin'");
cn.BeginTrans();
cn.Execute("INSERT INTO CLIENTS (NAME) VALUES ('Annulé')");
$("#CITY").val("Lyon");
action.doDataset("POST");
cn.RollbackTrans();
cn.BeginTrans();
cn.Execute("INSERT INTO CLIENTS (NAME) VALUES ('Durand')");
cn.CommitTrans();
cn.BeginTrans();
try {
  cn.Execute("INSERT INTO CLIENTS (NAME) VALUES ('Partiel')");
  cn.Execute("INSERT INTO CLIENTS (ID, NAME) VALUES (1, 'Doublon')");
  cn.CommitTrans();
} catch (e) { out.push("annulée"); }
try { cn.Execute("DELETE FROM NO_SUCH_TABLE"); } catch (e) { out.push("inconnue"); }
var cmd = new ActiveXObject("ADODB.Command");
cmd.ActiveConnection = cn;
cmd.CommandText = "INSERT INTO CLIENTS (NAME, AGE) VALUES (?, ?)";
cmd.Parameters.Append(cmd.CreateParameter("nom", 202, 1, 255, "O'Brien'); DELETE FROM CLIENTS; --"));
cmd.Parameters.Append(cmd.CreateParameter("age", 3, 1, 0, 7));
cmd.Execute();
var names = [];
for (var r = cn.Execute("SELECT NAME FROM CLIENTS ORDER BY ID"); !r.EOF; r.MoveNext()) names.push(r(0).Value);
out.push(names.join(","));
cn.Close();
action.setGlobalVar("ado", out.join("|"));
)js"),
                    false);
    EXPECT_EQ(Errors(), QString());
    // Martin matches the LIKE and Petit the ACTIVE test, giving 2 rows of 5 fields; getMonth
    // counts from zero, hence the +1 for March. Partiel is missing from the final names after the
    // duplicate key failed, and all earlier rows remain beside the parameter's text.
    EXPECT_EQ(Var("ado"),
              QStringLiteral("2|5|NAME|Martin/40/1984-3/true/12.5|Petit/30/null/false/"
                             "3.25|false,Martin|annulée|inconnue|Martin,Petit,Durand,O'Brien'); "
                             "DELETE FROM CLIENTS; --"));
    // A separate query on the data connection reads what the script left: Martin's age went from
    // 40 to 41.
    TQuery q(Session().ADOConnectionData);
    q.SetSQL(QStringLiteral("SELECT AGE, CITY FROM CLIENTS WHERE NAME = 'Martin'"));
    q.Open();
    EXPECT_EQ(q.AsInteger(0), 41);
    // What the form posted while the script's transaction was open stays.
    EXPECT_EQ(q.AsString(1), QStringLiteral("Lyon"));
}

TEST_F(FormAutomationTest, UnknownIdentifiersAndMisuseGiveTheirErrors) {
    Start(kPrice);
    TfrmForm* form = OpenClients();
    ASSERT_TRUE(form);
    // Host.CreateObject gives null for an unknown name, while new ActiveXObject throws an error
    // whose number and description are pushed. MoveNext on a recordset never opened throws, and a
    // method read without being called has type function.
    form->RunScript(QStringLiteral(R"js(
var out = [Host.CreateObject("Inconnu.Objet") === null];
try { new ActiveXObject("Inconnu.Objet"); } catch (e) { out.push(e.number, e.description); }
try { new Enumerator(42); } catch (e) { out.push("pas une collection"); }
var rs = new ActiveXObject("ADODB.Recordset");
try { rs.MoveNext(); } catch (e) { out.push("fermé"); }
out.push(typeof Host.CreateObject("Scripting.FileSystemObject").FileExists);
action.setGlobalVar("out", out.join("|"));
)js"),
                    false);
    EXPECT_EQ(Errors(), QString());
    EXPECT_EQ(Var("out"), QStringLiteral("true|-2146827859|Un composant ActiveX ne peut pas créer "
                                         "un objet|pas une collection|fermé|function"));
}

TEST_F(FormAutomationTest, ObjectsReadAsValuesAndHandlersReportTheirErrors) {
    TWebServer web;
    // Two answers are queued; the script sends one request.
    web.Answers = {TWebServer::Answer("200 OK", "", "x"), TWebServer::Answer("200 OK", "", "y")};
    Start(kPrice);
    TfrmForm* form = OpenClients();
    ASSERT_TRUE(form);
    // The error thrown in the handler at readyState 3 comes out of send, where the script catches
    // it. A folder converts to its path, "/" here. An empty recordset is at both EOF and BOF with
    // a count of 0. rs("BIRTH") minus the date gives 0, because Date's month 2 is March and Martin
    // comes first by name. 202, 7 and 11 are ADO's wide string, date and boolean. GetString joins
    // fields with tabs and rows with CR, with a null written as nothing.
    form->RunScript(QStringLiteral(R"js(
var out = [];
var x = new ActiveXObject("MSXML2.XMLHTTP");
x.open("GET", "%1", true);
x.onreadystatechange = function () { if (x.readyState == 3) throw new Error("dans le handler"); };
try { x.send(); } catch (e) { out.push("E:" + e.message); }
var fso = new ActiveXObject("Scripting.FileSystemObject");
out.push("" + fso.GetFolder("/"));
var cn = new ActiveXObject("ADODB.Connection"); cn.Open("");
var rs = cn.Execute("SELECT NAME, BIRTH FROM CLIENTS WHERE 1 = 0");
out.push(rs.EOF + "/" + rs.BOF + "/" + rs.RecordCount);
try { rs("NAME").Value; } catch (e) { out.push("E2:" + e.message); }
rs = cn.Execute("SELECT NAME, BIRTH, ACTIVE FROM CLIENTS ORDER BY NAME");
out.push(rs("BIRTH") - new Date(1984, 2, 2));
out.push(rs("ACTIVE") == true);
out.push(rs.Fields(0).Type + "," + rs.Fields(1).Type + "," + rs.Fields(2).Type);
try { rs("NAME").Value = "z"; } catch (e) { out.push("E3:" + e.message); }
try { rs.MovePrevious(); } catch (e) { out.push("E4:" + e.message); }
var e2 = new Enumerator(rs.Fields); var n = []; for (; !e2.atEnd(); e2.moveNext()) n.push(e2.item().Name);
out.push(n.join(","));
out.push(rs.GetString());
action.setGlobalVar("out", out.join(" | "));
)js")
                        .arg(web.Url("a")),
                    false);
    EXPECT_EQ(Errors(), QString());
    EXPECT_EQ(Var("out"),
              QStringLiteral("E:dans le handler | / | true/true/0 | E2:BOF ou EOF est égal à True, "
                             "ou l'enregistrement actuel a été supprimé | 0 | true | 202,7,11 | "
                             "E3:La propriété « VALUE » est en lecture seule | E4:Le jeu "
                             "d'enregistrements ne peut être parcouru que vers l'avant | "
                             "NAME,BIRTH,ACTIVE | Martin\t02/03/1984\tTrue\rPetit\t\tFalse\r"));
}

TEST_F(FormAutomationTest, RunawayGuardStopsALoopOfObjectCallsAndCallBacks) {
    Start(kPrice);
    TfrmForm* form = OpenClients();
    ASSERT_TRUE(form);
    // 300 ms lets the guard stop each loop quickly; the limit goes back to 10000 at the end.
    SetScriptTimeLimit(300);
    // Any confirmation the guard asks is answered Yes.
    dialogs.DefaultConfirmation = TMsgResult::Yes;
    // The first loop spends part of its time in a host call. The second never sends: open alone
    // fires onreadystatechange, and the endless handler runs inside that call, so the setGlobalVar
    // after it is never reached.
    const char* loops[] = {
        "var fso = new ActiveXObject('Scripting.FileSystemObject');\n"
        "while (true) { fso.FileExists('/absent'); for (var i = 0; i < 1000000; i++) {} }",
        "var x = new ActiveXObject('MSXML2.XMLHTTP');\n"
        "x.onreadystatechange = function () { while (true) {} };\n"
        "x.open('GET', 'http://127.0.0.1:1/', false);\n"
        "action.setGlobalVar('after', 'oui');",
    };
    for (const char* loop : loops) {
        dialogs.Clear();
        form->RunScript(QLatin1String(loop), false);
        // After each stop, no script level is left running.
        EXPECT_EQ(form->ScriptDepth, -1);
        ASSERT_FALSE(dialogs.Texts().isEmpty()) << loop;
        // The guard's box begins like the box of any other script error.
        EXPECT_TRUE(dialogs.Texts().last().startsWith(QLatin1String("Error: Line number")))
            << dialogs.Texts().join(u'|').toStdString();
    }
    SetScriptTimeLimit(10000);
    EXPECT_EQ(Var("after"), QString());
}

} // namespace
