/*
 * Holds one form's data table, the user's rights on it, and the handler scripts registered for its
 * controls and its table. Open reads the rights and the form definition from the catalogue and
 * then opens the table, whose edit, insert, delete and post events check those rights and run the
 * DATASET handlers through the attached host. Scripts register handlers through ScriptSet, which
 * reduces the code to a one-line body and files it by event. Host.Call reaches CallFunction
 * through ScriptCall, which looks the name up in one static table of functions; each function
 * works on the session, the host and the first two parameters, and any error ends the call with an
 * empty result. Global variables are kept as "name=value" lines in a list held by the application.
 */
#include "UFormSession.h"

#include "DTools.h"
#include "UControlField.h"
#include "UDBControls.h"
#include "UDialogs.h"
#include "UExceptions.h"
#include "UHTMLExtract.h"
#include "UHttp.h"
#include "UIntConvert.h"
#include "ULang.h"
#include "UPickList.h"
#include "UReflection.h"
#include "USession.h"
#include "UShell.h"
#include "UUserWait.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>

QString FormMessage(const char* key) {
    return Language().SectionText(QStringLiteral("frmForm"), QLatin1String(key),
                                  QLatin1String(key));
}

// --- Lists ---------------------------------------------------------------

void TScriptList::Set(const QString& name, const QString& value) {
    // Names are stored upper-cased. An empty value removes the entry, so registering an empty body
    // unregisters the handler instead of storing a blank one.
    if (value.isEmpty())
        m_values.remove(name.toUpper());
    else
        m_values.insert(name.toUpper(), value);
}

namespace {

// Linear scan of "name=value" lines: the key is the text before the first '=', or the whole line
// if it has none, and it is compared case-insensitively, so "Total=12" is found as "total". The
// first match wins, and -1 means the name is absent.
int FindGlobalVar(const QStringList& vars, const QString& name) {
    for (int i = 0; i < vars.size(); ++i) {
        const qsizetype equal = vars[i].indexOf(u'=');
        const QString key = equal < 0 ? vars[i] : vars[i].left(equal);
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

QString GetGlobalVar(const QStringList& vars, const QString& name) {
    const int i = FindGlobalVar(vars, name);
    if (i < 0)
        return {};
    const qsizetype equal = vars[i].indexOf(u'=');
    // Only the first '=' splits the line, so "a=b=c" yields "b=c". A line found by name but
    // without '=' yields an empty string, the same as an absent name.
    return equal < 0 ? QString() : vars[i].mid(equal + 1);
}

void SetGlobalVar(QStringList& vars, const QString& name, const QString& value) {
    const int i = FindGlobalVar(vars, name);
    // An empty value deletes the line, so a variable cannot hold an empty string apart from being
    // unset.
    if (value.isEmpty()) {
        if (i >= 0)
            vars.removeAt(i);
        return;
    }
    // A found line is replaced in place and keeps its position. The name is written in the
    // caller's case.
    const QString line = name + u'=' + value;
    if (i >= 0)
        vars[i] = line;
    else
        vars.append(line);
}

// Keeps what follows the first '{' and drops the final character, the closing brace. Code without
// a '{' loses only its last character. CRLF becomes the two characters "\n", so the body stays on
// one line; RunScript turns them back into line breaks before running it.
QString ScriptBody(const QString& code) {
    const qsizetype brace = code.indexOf(u'{');
    QString body = brace < 0 ? code : code.mid(brace + 1);
    body.chop(1);
    body = TrimControl(body);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    return body;
}

// --- The session ---------------------------------------------------------

TFormSession::TFormSession(TApplicationSession& application, int formKey)
    : ADOTable(&application.ADOConnectionData), m_application(application), m_formKey(formKey) {
    // Subscribing in the constructor means the handlers are already in place when Open first opens
    // the table.
    SubscribeTableEvents();
}

TFormSession::~TFormSession() = default;

bool TFormSession::AllRights() const {
    return m_application.Login.AllRights;
}

void TFormSession::Open() {
    const TResourceCatalogue catalogue = m_application.Catalogue();
    // Per-form rights are read only for a user without all rights. Every check tests AllRights
    // first, so with all rights the Can flags are never consulted.
    if (!AllRights()) {
        const TFormRights rights =
            catalogue.FormRights(m_formKey, m_application.Login.CurrentProfile);
        CanUpdate = rights.Update;
        CanInsert = rights.Insert;
        CanDelete = rights.Delete;
    }
    // A missing definition throws before the table is given a name or opened, so the table stays
    // closed.
    m_definition = catalogue.FormDefinition(m_formKey);
    // A script or a link may name a form the application does not have.
    if (!m_definition.Found)
        throw ERuntimeError(
            FormatText(FormMessage("msgFormMissing"), {QString::number(m_formKey)}));
    InitScript = m_definition.InitScript;
    ADOTable.SetTableName(m_definition.TableName);
    ADOTable.Open();
}

void TFormSession::SubscribeTableEvents() {
    // The table is the session's own, so it is also the context of these
    // connections: they end with it.
    TADOTable* t = &ADOTable;
    QObject::connect(t, &TADOTable::BeforeEdit, t, [this] { ADOTableBeforeEdit(); });
    // AfterEdit fills only empty columns, while AfterInsert fills every column that has a default.
    QObject::connect(t, &TADOTable::AfterEdit, t, [this] { ApplyDefaults(false); });
    QObject::connect(t, &TADOTable::BeforeInsert, t, [this] { ADOTableBeforeInsert(); });
    QObject::connect(t, &TADOTable::AfterInsert, t, [this] { ApplyDefaults(true); });
    QObject::connect(t, &TADOTable::BeforeDelete, t, [this] { ADOTableBeforeDelete(); });
    QObject::connect(t, &TADOTable::BeforePost, t, [this] { ADOTableBeforePost(); });
    // Only a post or a delete, which change stored data, notify the host, and only while a host is
    // attached.
    auto stored = [this] {
        if (m_host)
            m_host->StoredValuesChanged();
    };
    QObject::connect(t, &TADOTable::AfterPost, t, stored);
    QObject::connect(t, &TADOTable::AfterDelete, t, stored);
}

void TFormSession::RunDatasetScript(const char* event) {
    // With no host nothing runs. An unregistered event yields an empty body, which RunScript
    // ignores.
    if (m_host)
        m_host->RunScript(DatasetScripts.Value(QLatin1String(event)), true);
}

// --- Record lifecycle ----------------------------------------------------

void TFormSession::ADOTableBeforeEdit() {
    // The rights check comes before ON_EDIT, so a refused user never reaches the handler.
    if (!AllRights() && !CanUpdate)
        throw ERuntimeError(FormMessage("msgNotAuthorized"));
    RunDatasetScript("ON_EDIT");
}

void TFormSession::ADOTableBeforeInsert() {
    if (!AllRights() && !CanInsert)
        throw ERuntimeError(FormMessage("msgNotAuthorized"));
    RunDatasetScript("ON_INSERT");
}

void TFormSession::ADOTableBeforeDelete() {
    // The user is asked first and refused afterwards.
    if (!Confirm(FormMessage("msgDeleteConfirm")))
        throw EAbort();
    if (!AllRights() && !CanDelete)
        throw ERuntimeError(FormMessage("msgNotAuthorized"));
    RunDatasetScript("ON_DELETE");
}

// A new record gets every default (and the link of a detail form); an edited
// record only in the columns it leaves empty, so that no stored value is ever
// replaced behind the user's back. A default that does not convert to its
// column's type is skipped, the others are still applied, and its error is
// raised once at the end.
void TFormSession::ApplyDefaults(bool newRecord) {
    // Only the first conversion error is kept. With three bad defaults, the message of the first
    // one is raised after all the others have been applied.
    QString failure;
    for (int i = 0; i < ADOTable.FieldCount(); ++i) {
        QString text = ADOTable.FieldDef(i).DefaultText;
        // On a new record of a detail form, the link value overrides whatever default the link
        // column has. The column is matched case-insensitively.
        if (newRecord && !m_linkColumn.isEmpty() &&
            ADOTable.FieldDef(i).Name.compare(m_linkColumn, Qt::CaseInsensitive) == 0)
            text = m_linkValue;
        // On an edited record a column holding "open" keeps it even if its default is "new". Only
        // a null column receives the default.
        if (text.isEmpty() || (!newRecord && !ADOTable.IsNull(i)))
            continue;
        try {
            ADOTable.SetAsString(i, text);
        } catch (const ERuntimeError& e) {
            if (failure.isEmpty())
                failure = e.message();
        }
    }
    if (!failure.isEmpty())
        throw ERuntimeError(failure);
}

// Only the listed data-bearing field types copy their default and required flag onto the table's
// field definition. Any other type leaves the table untouched.
void TFormSession::ApplyFieldRules(const TFormFieldDefinition& field) {
    switch (field.Type) {
    case ftText:
    case ftNumeric:
    case ftCurrency:
    case ftPassword:
    case ftList:
    case ftDate:
    case ftRate:
    case ftMemo: {
        TFieldDef& def = ADOTable.FieldDef(ADOTable.FieldByName(field.FieldName));
        def.DefaultText = field.DefaultValue;
        def.Required = field.Required;
        break;
    }
    default:
        break;
    }
}

void TFormSession::ADOTableBeforePost() {
    RunDatasetScript("ON_POST");
}

// ListType 1 lists the distinct values of the form's own column; for table Clients and field City
// that gives "SELECT DISTINCT City FROM Clients ORDER BY 1 ASC". ListType 2 takes the column from
// the catalogue's source for LinkFieldKey. Any other type, or an incomplete source, yields an
// empty statement.
QString TFormSession::ListStatement(const TFormFieldDefinition& field) const {
    TTableColumn column;
    if (field.ListType == 1) {
        column = {ADOTable.TableName(), field.FieldName};
    } else if (field.ListType == 2) {
        column = m_application.Catalogue().FieldSource(field.LinkFieldKey);
        if (column.TableName.isEmpty() || column.FieldName.isEmpty())
            return {};
    } else {
        return {};
    }
    return QStringLiteral("SELECT DISTINCT ") + column.FieldName + QStringLiteral(" FROM ") +
           column.TableName + QStringLiteral(" ORDER BY 1 ASC");
}

void TFormSession::SetMasterLink(const QString& column, const QString& value) {
    ADOTable.FieldByName(column); // an unknown column is reported here
    // The column is stored only after FieldByName has accepted it, so ApplyDefaults compares
    // against a column the table has.
    m_linkColumn = column;
    m_linkValue = value;
}

// --- Script registration -------------------------------------------------

void TFormSession::ScriptSet(const QString& target, const QString& event, const QString& code) {
    // Events are compared case-sensitively in lower case. A target of DATASET receives only the
    // events other than the four control ones, and any other combination is dropped. An empty body
    // removes the handler.
    const QString body = ScriptBody(code);
    // The control events are tested before the table's.
    if (event == u"click")
        ClickScripts.Set(target, body);
    else if (event == u"dblclick")
        DblClickScripts.Set(target, body);
    else if (event == u"mouseover")
        MouseOverScripts.Set(target, body);
    else if (event == u"mouseleave")
        MouseLeaveScripts.Set(target, body);
    else if (target == u"DATASET")
        DatasetScripts.Set(event, body);
}

// --- Host.Call -----------------------------------------------------------

namespace {

// The controls that show a caption only.
bool IsCaptionControl(const QObject* component) {
    // TDBImage is ruled out so that getValue and setValue treat it as a field rather than as a
    // caption.
    return (qobject_cast<const QLabel*>(component) && !qobject_cast<const TDBImage*>(component)) ||
           qobject_cast<const QPushButton*>(component);
}

QString CaptionOf(const QObject* component) {
    if (auto* label = qobject_cast<const QLabel*>(component))
        return label->text();
    // The cast relies on IsCaptionControl having passed, so the component is either a label or a
    // push button; the same precondition holds for SetCaptionOf.
    return static_cast<const QAbstractButton*>(component)->text();
}

void SetCaptionOf(QObject* component, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(component))
        label->setText(text);
    else
        static_cast<QAbstractButton*>(component)->setText(text);
}

// The controls whose font colour scripts may change: labels, buttons and the
// text controls (not the date edit).
QWidget* ColouredControl(QObject* component) {
    // Any other control, such as the date edit or an unknown name, yields null. setColor then
    // changes nothing and getColor answers "0".
    if (qobject_cast<QLabel*>(component) || qobject_cast<QPushButton*>(component) ||
        qobject_cast<QComboBox*>(component) || qobject_cast<QPlainTextEdit*>(component) ||
        qobject_cast<QLineEdit*>(component))
        return static_cast<QWidget*>(component);
    return nullptr;
}

// Picks the palette role that holds the text colour for each kind of control.
QPalette::ColorRole TextRole(const QWidget* control) {
    if (qobject_cast<const QLabel*>(control))
        return QPalette::WindowText;
    if (qobject_cast<const QPushButton*>(control))
        return QPalette::ButtonText;
    return QPalette::Text;
}

// A whole-number parameter; anything else is an error (swallowed by the caller).
int IntegerParam(const QString& text) {
    bool ok = false;
    // Surrounding spaces are accepted, so " 3 " gives 3. "3.5" or an empty text throws, and
    // ScriptCall turns that into an empty result.
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        throw ERuntimeError(text);
    return n;
}

QString BooleanText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// What a script function works on: the session, the window that shows it, and
// the call's parameters.
struct TCall {
    // These are references to locals of CallFunction, valid only while the call runs, so no
    // function may keep them.
    TFormSession& Session;
    IFormHost& Host;
    const QString& P1;
    const QString& P2;
    TADOTable& Table() const { return Session.ADOTable; }
};

using TScriptFunction = std::function<QString(const TCall&)>;

// A non-integer key throws before the shell is asked. Without a shell nothing opens, and the
// result is always empty.
QString OpenObject(const TCall& call, int kind) {
    const int key = IntegerParam(call.P1);
    if (IShell* shell = Shell())
        shell->OpenObjectById(key, kind);
    return {};
}

// Runs a function of the pick list; nothing without one.
QString PickListCall(const std::function<QString(TfrmPickList&)>& action) {
    TfrmPickList* list = PickList();
    return list ? action(*list) : QString();
}

// The functions of Host.Call, by name.
const QHash<QString, TScriptFunction>& ScriptFunctions() {
    // Built once on first use and shared by every session. Lookups are case-sensitive, so
    // "GetValue" is an unknown name.
    static const QHash<QString, TScriptFunction> functions = {
        {QStringLiteral("getValue"),
         [](const TCall& c) -> QString {
             QObject* component = c.Host.Component(c.P1);
             if (!component)
                 return {};
             if (IsCaptionControl(component))
                 return CaptionOf(component);
             // The column is the component name without its first character, so "eCity" reads
             // column City.
             return c.Table().AsString(c.P1.mid(1));
         }},
        {QStringLiteral("setValue"),
         [](const TCall& c) -> QString {
             QObject* component = c.Host.Component(c.P1);
             if (!component)
                 return {};
             if (IsCaptionControl(component)) {
                 SetCaptionOf(component, c.P2);
                 return {};
             }
             // Switching a browsing table to edit fires BeforeEdit, which runs the rights check
             // and the ON_EDIT handler as a nested script. The literal "#10" becomes a line break,
             // as in alerts.
             if (c.Table().State() == TDataSetState::Browse)
                 c.Table().Edit();
             QString value = c.P2;
             value.replace(QStringLiteral("#10"), QStringLiteral("\n"));
             c.Table().SetAsString(c.P1.mid(1), value);
             return {};
         }},
        {QStringLiteral("getGlobalVar"),
         [](const TCall& c) -> QString {
             QStringList* vars = c.Session.Application().GlobalVars();
             // With no global variable list, reading gives an empty string and setColor's sibling
             // setGlobalVar stores nothing.
             return vars ? GetGlobalVar(*vars, c.P1) : QString();
         }},
        {QStringLiteral("setGlobalVar"),
         [](const TCall& c) -> QString {
             if (QStringList* vars = c.Session.Application().GlobalVars())
                 SetGlobalVar(*vars, c.P1, c.P2);
             return {};
         }},
        {QStringLiteral("showForm"), [](const TCall& c) { return OpenObject(c, 0); }},
        {QStringLiteral("showView"), [](const TCall& c) { return OpenObject(c, 1); }},
        {QStringLiteral("showReport"), [](const TCall& c) { return OpenObject(c, 2); }},
        {QStringLiteral("setColor"),
         [](const TCall& c) -> QString {
             QString text = c.P2;
             // A script may write colours as 0x hexadecimal; the text then goes to TryStrToInt. An
             // unconvertible text leaves the control unchanged.
             text.replace(QStringLiteral("0x"), QStringLiteral("$"));
             qint32 colour = 0;
             if (!TryStrToInt(text, colour))
                 return {};
             if (QWidget* control = ColouredControl(c.Host.Component(c.P1))) {
                 // Colours are 0x00BBGGRR.
                 QPalette palette = control->palette();
                 // 0x0000FF traces to red 255, green 0 and blue 0, that is pure red.
                 palette.setColor(TextRole(control), QColor(colour & 0xFF, (colour >> 8) & 0xFF,
                                                            (colour >> 16) & 0xFF));
                 control->setPalette(palette);
             }
             return {};
         }},
        {QStringLiteral("getColor"),
         [](const TCall& c) -> QString {
             QWidget* control = ColouredControl(c.Host.Component(c.P1));
             if (!control)
                 return QStringLiteral("0");
             const QColor colour = control->palette().color(TextRole(control));
             // This is the inverse packing of setColor, so pure red reads back as "255".
             return QString::number(
                 qint32(colour.red() | (colour.green() << 8) | (colour.blue() << 16)));
         }},
        {QStringLiteral("HTML2Text"), [](const TCall& c) { return HTML2Text(c.P1); }},
        {QStringLiteral("getHTTP"),
         [](const TCall& c) { return HttpGetText(c.P1, nullptr, c.Host.HttpAbort()); }},
        {QStringLiteral("gotoURL"),
         [](const TCall& c) -> QString {
             RunProgram(c.P1);
             return {};
         }},
        {QStringLiteral("prompt"),
         [](const TCall& c) -> QString {
             TUserWait wait;
             // The wait object lives for the whole dialog. A cancelled box returns an empty
             // string.
             return Dialogs().InputBox(QString(), c.P1, c.P2).value_or(QString());
         }},
        {QStringLiteral("pickListClear"),
         [](const TCall&) {
             return PickListCall([](TfrmPickList& list) {
                 list.Clear();
                 return QString();
             });
         }},
        {QStringLiteral("pickListAdd"),
         [](const TCall& c) {
             return PickListCall([&c](TfrmPickList& list) {
                 list.Add(c.P1, c.P2);
                 return QString();
             });
         }},
        {QStringLiteral("pickListExist"),
         [](const TCall& c) {
             // Answers "true" or "false", but an empty string when there is no pick list.
             return PickListCall(
                 [&c](TfrmPickList& list) { return BooleanText(list.IndexOf(c.P1) >= 0); });
         }},
        {QStringLiteral("pickListShow"),
         [](const TCall& c) {
             return PickListCall([&c](TfrmPickList& list) {
                 TUserWait wait;
                 return list.Execute(c.P1);
             });
         }},
        {QStringLiteral("pickListCount"),
         [](const TCall&) {
             return PickListCall([](TfrmPickList& list) { return QString::number(list.Count()); });
         }},
        {QStringLiteral("loadImage"),
         [](const TCall& c) -> QString {
             // Plain web addresses only.
             if (!c.P2.startsWith(QLatin1String("http://")))
                 return {};
             // The field is resolved before any request, so an unknown field fails without
             // downloading.
             const int field = c.Table().FieldByName(c.P1);
             // The bytes go from memory to the field: no file is written on the way.
             const QByteArray content = HttpGet(c.P2, nullptr, c.Host.HttpAbort());
             // A request ended by the closing of the window leaves the picture as it is.
             if (c.Host.ClosePending())
                 return {};
             // Edit fires BeforeEdit, so the rights check and ON_EDIT run here too.
             if (c.Table().State() == TDataSetState::Browse)
                 c.Table().Edit();
             // Nothing downloaded empties the picture, as an empty file would.
             c.Table().SetValue(field, content.isEmpty() ? QVariant() : QVariant(content));
             return {};
         }},
        {QStringLiteral("doDataset"),
         [](const TCall& c) -> QString {
             TADOTable& table = c.Table();
             const QString& p1 = c.P1;
             // Commands must be upper case. An unknown command does nothing.
             if (p1 == u"FIRST")
                 table.First();
             else if (p1 == u"NEXT")
                 table.Next();
             else if (p1 == u"PREVIOUS")
                 table.Prior();
             else if (p1 == u"LAST")
                 table.Last();
             else if (p1 == u"EDIT")
                 table.Edit();
             else if (p1 == u"INSERT")
                 table.Insert();
             else if (p1 == u"POST")
                 table.Post();
             else if (p1 == u"DELETE")
                 table.Delete();
             else if (p1 == u"GOTO") {
                 // GOTO counts from the first record, so 0 stays on the first record and 3 reaches
                 // the fourth. A non-integer count throws after First has already run, which
                 // leaves the table on the first record.
                 table.First();
                 table.MoveBy(IntegerParam(c.P2));
             } else if (p1 == u"SEEK")
                 table.Seek(c.P2);
             return {};
         }},
        {QStringLiteral("stateDataset"),
         [](const TCall& c) -> QString {
             // Only FIRST (Bof) and LAST (Eof) are answered; anything else reads "false".
             if (c.P1 == u"FIRST")
                 return BooleanText(c.Table().Bof());
             if (c.P1 == u"LAST")
                 return BooleanText(c.Table().Eof());
             return BooleanText(false);
         }},
    };
    return functions;
}

} // namespace

QString TFormSession::ScriptCall(const QString& name, const QStringList& params) {
    // ERuntimeError, EAbort and std::exception all end the call with an empty result, so the
    // script never sees the error.
    try {
        return CallFunction(name, params);
    } catch (const ERuntimeError&) {
    } catch (const EAbort&) {
    } catch (const std::exception&) {
    }
    return {};
}

QString TFormSession::CallFunction(const QString& name, const QStringList& params) {
    // A window being closed does nothing more for its stopping scripts; an
    // unknown name does nothing.
    if (!m_host || m_host->ClosePending())
        return {};
    const auto function = ScriptFunctions().constFind(name);
    if (function == ScriptFunctions().constEnd())
        return {};
    // A missing parameter reads as empty. Parameters three to five are ignored, because TCall
    // carries only the first two.
    const QString p1 = params.value(0);
    const QString p2 = params.value(1);
    // p1 and p2 are locals that outlive the function call, which keeps TCall's references valid.
    return (*function)(TCall{*this, *m_host, p1, p2});
}
