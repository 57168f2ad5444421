// What a form offers its scripts: handler registration, the functions of
// Host.Call, and the hooks that run handlers on clicks and mouse moves.

#include "DTools.h"
#include "ScriptPrelude.h"
#include "ScriptTools.h"
#include "UAutomation.h"
#include "UCommand.h"
#include "UDBControls.h"
#include "UDialogs.h"
#include "UExceptions.h"
#include "UForm.h"
#include "UHTMLExtract.h"
#include "UHttp.h"
#include "UIntConvert.h"
#include "ULang.h"
#include "UPickList.h"
#include "UReflection.h"
#include "UShell.h"
#include "UUserWait.h"
#include "sDBRate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

// --- Lists ---------------------------------------------------------------

void TScriptList::Set(const QString& name, const QString& value) {
    if (value.isEmpty())
        m_values.remove(name.toUpper());
    else
        m_values.insert(name.toUpper(), value);
}

namespace {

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
    return equal < 0 ? QString() : vars[i].mid(equal + 1);
}

void SetGlobalVar(QStringList& vars, const QString& name, const QString& value) {
    const int i = FindGlobalVar(vars, name);
    if (value.isEmpty()) {
        if (i >= 0)
            vars.removeAt(i);
        return;
    }
    const QString line = name + u'=' + value;
    if (i >= 0)
        vars[i] = line;
    else
        vars.append(line);
}

QString ScriptBody(const QString& code) {
    const qsizetype brace = code.indexOf(u'{');
    QString body = brace < 0 ? code : code.mid(brace + 1);
    body.chop(1);
    body = TrimControl(body);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    return body;
}

// --- Running scripts -----------------------------------------------------

// One script component per nesting level, each seeing the form as "Form" and
// the form's functions through "Host".
void TfrmForm::SetUpScripts() {
    // Automation objects work on the form's data connection while the form lives.
    TAutomationContext automation;
    automation.Data = &m_data;
    automation.Owner = this;
    automation.HasOwner = true;
    // A window closing while its script waits ends what its objects are doing.
    automation.Cancelled = [this] { return ClosePending(); };
    for (int level = 0; level < kScriptLevels; ++level) {
        auto* script = new TJavaScript(this);
        script->SetAutomationContext(automation);
        script->AddScriptlet(CreateComponentScriptlet(this, QStringLiteral("Form")));
        auto host = std::make_shared<THostScriptlet>();
        host->SetAutomationContext(automation);
        host->SetOnAlert([this](THostScriptlet*, const QString& text) { ScriptAlert(text); }, this);
        host->SetOnSet([this](THostScriptlet*, const QString& a, const QString& b,
                              const QString& c) { ScriptSet(a, b, c); },
                       this);
        host->SetOnCall(
            [this](THostScriptlet*, const QString& name, const QString& p1, const QString& p2,
                   const QString& p3, const QString& p4, const QString& p5, QString& result) {
                result = ScriptCall(name, {p1, p2, p3, p4, p5});
            },
            this);
        script->AddScriptlet(host);
        script->OnError = [this](TCustomScript*, const TScriptError& error) {
            ScriptError(int(error.Line), error.Description);
        };
        // The window stays responsive during long scripts; what the user does
        // meanwhile may start nested scripts.
        script->OnQueryContinue = [](TCustomScript*, bool&) { QApplication::processEvents(); };
        m_scripts.append(script);
    }
    ScriptDepth = -1;
    m_httpAbort = new THttpAbort(this);
}

void TfrmForm::CloseScripts() {
    for (TJavaScript* script : std::as_const(m_scripts))
        script->Close();
    qDeleteAll(m_scripts);
    m_scripts.clear();
}

void TfrmForm::RunScript(const QString& script, bool busyCursor) {
    if (script.isEmpty() || m_scripts.isEmpty() || m_closePending)
        return;
    const bool busy = busyCursor && ScriptDepth == -1;
    QString text = script;
    text.replace(QStringLiteral("\\n"), QStringLiteral("\r\n"));
    if (ScriptDepth >= kScriptLevels - 1)
        return;
    if (m_httpAbort->IsAborted()) {
        // A close that was called off: the scripts may make requests again.
        m_httpAbort->deleteLater();
        m_httpAbort = new THttpAbort(this);
    }
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    // Whatever happens during the run, the cursor comes back and the level is
    // left; the last level to unwind closes a window asked to close meanwhile.
    struct TLevel {
        QPointer<TfrmForm> Form;
        bool Busy;
        ~TLevel() {
            if (Busy)
                QApplication::restoreOverrideCursor();
            if (Form && --Form->ScriptDepth < 0 && Form->m_closePending)
                Form->CloseWhenUnwound();
        }
    } level{this, busy};
    TJavaScript* component = m_scripts[++ScriptDepth];
    component->Close();
    // The prelude ends with a line break: the script starts on a line of its own.
    component->SetLines((ScriptPrelude() + text).split(QStringLiteral("\r\n")));
    component->Execute();
}

// The user closed the window while one of its scripts ran: the scripts stop at
// once (their web requests end, their host calls do nothing) and no other
// script starts.
void TfrmForm::StopScriptsAndCloseLater() {
    if (m_closePending)
        return;
    m_closePending = true;
    TimerInit->stop();
    m_httpAbort->Abort();
    for (TJavaScript* component : std::as_const(m_scripts))
        component->Close();
}

// Closes the window once the event processing that ran its scripts has
// returned: a deferred deletion is handled only then, never from an event loop
// nested inside that processing.
void TfrmForm::CloseWhenUnwound() {
    auto* closer = new QObject;
    connect(closer, &QObject::destroyed, this, [this] {
        if (!m_closePending || ScriptDepth >= 0)
            return;
        if (QMdiSubWindow* frame = SubWindow())
            frame->close();
        else
            close();
    });
    closer->deleteLater();
}

// --- Registration and messages -------------------------------------------

void TfrmForm::ScriptSet(const QString& target, const QString& event, const QString& code) {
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

void TfrmForm::ScriptAlert(const QString& text) {
    if (m_closePending)
        return;
    QString shown = text;
    shown.replace(QStringLiteral("#10"), QStringLiteral("\n"));
    ShowInformation(shown);
}

void TfrmForm::ScriptError(int line, const QString& description) {
    QString text = FormText("msgScriptError");
    text.replace(QStringLiteral("%d"), QString::number(line + 1));
    ShowError(FormatText(text, {description}));
}

// --- Host.Call -----------------------------------------------------------

namespace {

// The controls that show a caption only.
bool IsCaptionControl(const QObject* component) {
    return (qobject_cast<const QLabel*>(component) && !qobject_cast<const TDBImage*>(component)) ||
           qobject_cast<const QPushButton*>(component);
}

QString CaptionOf(const QObject* component) {
    if (auto* label = qobject_cast<const QLabel*>(component))
        return label->text();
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
    if (qobject_cast<QLabel*>(component) || qobject_cast<QPushButton*>(component) ||
        qobject_cast<QComboBox*>(component) || qobject_cast<QPlainTextEdit*>(component) ||
        qobject_cast<QLineEdit*>(component))
        return static_cast<QWidget*>(component);
    return nullptr;
}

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
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        throw ERuntimeError(text);
    return n;
}

QString BooleanText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString TfrmForm::ScriptCall(const QString& name, const QStringList& params) {
    try {
        return CallFunction(name, params);
    } catch (const ERuntimeError&) {
    } catch (const EAbort&) {
    } catch (const std::exception&) {
    }
    return {};
}

QString TfrmForm::CallFunction(const QString& name, const QStringList& params) {
    // A window being closed does nothing more for its stopping scripts.
    if (m_closePending)
        return {};
    const QString p1 = params.value(0);
    const QString p2 = params.value(1);
    IShell* shell = Shell();

    if (name == u"getValue") {
        QObject* component = FindOwnedComponent(this, p1);
        if (!component)
            return {};
        if (IsCaptionControl(component))
            return CaptionOf(component);
        return ADOTable.AsString(p1.mid(1));
    }
    if (name == u"setValue") {
        QObject* component = FindOwnedComponent(this, p1);
        if (!component)
            return {};
        if (IsCaptionControl(component)) {
            SetCaptionOf(component, p2);
            return {};
        }
        if (ADOTable.State() == TDataSetState::Browse)
            ADOTable.Edit();
        QString value = p2;
        value.replace(QStringLiteral("#10"), QStringLiteral("\n"));
        ADOTable.SetAsString(p1.mid(1), value);
        return {};
    }
    if (name == u"getGlobalVar")
        return shell && shell->GlobalVars() ? GetGlobalVar(*shell->GlobalVars(), p1) : QString();
    if (name == u"setGlobalVar") {
        if (shell && shell->GlobalVars())
            SetGlobalVar(*shell->GlobalVars(), p1, p2);
        return {};
    }
    if (name == u"showForm" || name == u"showView" || name == u"showReport") {
        const int kind = name == u"showForm" ? 0 : name == u"showView" ? 1 : 2;
        const int key = IntegerParam(p1);
        if (shell)
            shell->OpenObjectById(key, kind);
        return {};
    }
    if (name == u"setColor") {
        QString text = p2;
        text.replace(QStringLiteral("0x"), QStringLiteral("$"));
        qint32 colour = 0;
        if (!TryStrToInt(text, colour))
            return {};
        if (QWidget* control = ColouredControl(FindOwnedComponent(this, p1))) {
            // Colours are 0x00BBGGRR.
            QPalette palette = control->palette();
            palette.setColor(TextRole(control),
                             QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
            control->setPalette(palette);
        }
        return {};
    }
    if (name == u"getColor") {
        QWidget* control = ColouredControl(FindOwnedComponent(this, p1));
        if (!control)
            return QStringLiteral("0");
        const QColor c = control->palette().color(TextRole(control));
        return QString::number(qint32(c.red() | (c.green() << 8) | (c.blue() << 16)));
    }
    if (name == u"HTML2Text")
        return HTML2Text(p1);
    if (name == u"getHTTP")
        return HttpGetText(p1, nullptr, m_httpAbort);
    if (name == u"gotoURL") {
        RunProgram(p1);
        return {};
    }
    if (name == u"prompt") {
        TUserWait wait;
        return Dialogs().InputBox(QString(), p1, p2).value_or(QString());
    }
    if (name.startsWith(u"pickList")) {
        TfrmPickList* list = PickList();
        if (!list)
            return {};
        if (name == u"pickListClear")
            list->Clear();
        else if (name == u"pickListAdd")
            list->Add(p1, p2);
        else if (name == u"pickListExist")
            return BooleanText(list->IndexOf(p1) >= 0);
        else if (name == u"pickListShow") {
            TUserWait wait;
            return list->Execute(p1);
        } else if (name == u"pickListCount")
            return QString::number(list->Count());
        return {};
    }
    if (name == u"loadImage") {
        // Plain web addresses only.
        if (!p2.startsWith(QLatin1String("http://")))
            return {};
        const int field = ADOTable.FieldByName(p1);
        // The bytes go from memory to the field: no file is written on the way.
        const QByteArray content = HttpGet(p2, nullptr, m_httpAbort);
        // A request ended by the closing of the window leaves the picture as it is.
        if (m_closePending)
            return {};
        if (ADOTable.State() == TDataSetState::Browse)
            ADOTable.Edit();
        // Nothing downloaded empties the picture, as an empty file would.
        ADOTable.SetValue(field, content.isEmpty() ? QVariant() : QVariant(content));
        return {};
    }
    if (name == u"doDataset") {
        if (p1 == u"FIRST")
            ADOTable.First();
        else if (p1 == u"NEXT")
            ADOTable.Next();
        else if (p1 == u"PREVIOUS")
            ADOTable.Prior();
        else if (p1 == u"LAST")
            ADOTable.Last();
        else if (p1 == u"EDIT")
            ADOTable.Edit();
        else if (p1 == u"INSERT")
            ADOTable.Insert();
        else if (p1 == u"POST")
            ADOTable.Post();
        else if (p1 == u"DELETE")
            ADOTable.Delete();
        else if (p1 == u"GOTO") {
            ADOTable.First();
            ADOTable.MoveBy(IntegerParam(p2));
        } else if (p1 == u"SEEK")
            ADOTable.Seek(p2);
        return {};
    }
    if (name == u"stateDataset") {
        if (p1 == u"FIRST")
            return BooleanText(ADOTable.Bof());
        if (p1 == u"LAST")
            return BooleanText(ADOTable.Eof());
        return BooleanText(false);
    }
    return {};
}

// --- Control hooks -------------------------------------------------------

// Clicks, double-clicks and mouse moves of a control reach the form, also from
// the parts a control is made of (the editor of a date or a combo box).
void TfrmForm::WatchControl(QWidget* control, FieldType type) {
    const bool click = type != ftImage && type != ftShape && type != ftView;
    const bool dblClick = click && type != ftCheckbox && type != ftButton;
    const bool moves = type != ftShape && type != ftView;
    control->setProperty("orvClickHook", click);
    control->setProperty("orvDblClickHook", dblClick);
    control->setProperty("orvMoveHook", moves);
    if (auto* rate = qobject_cast<TsDBRate*>(control)) {
        // The rating runs the click script itself, before it changes the value.
        rate->OnClickHook = [this, rate] { ControlClick(rate); };
        control->setProperty("orvClickHook", false);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        connect(button, &QAbstractButton::clicked, this, [this, button] { ControlClick(button); });
        control->setProperty("orvClickHook", false);
    }
    QList<QWidget*> parts = control->findChildren<QWidget*>();
    parts.prepend(control);
    for (QWidget* part : parts) {
        part->setMouseTracking(true);
        part->installEventFilter(this);
    }
}

bool TfrmForm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseMove && type != QEvent::Enter)
        return QWidget::eventFilter(watched, event);
    if (watched == pnContainer) {
        if (type == QEvent::MouseMove || type == QEvent::Enter)
            ContainerMouseMove();
        return QWidget::eventFilter(watched, event);
    }
    // The field control the event belongs to.
    QWidget* control = qobject_cast<QWidget*>(watched);
    while (control && control->parentWidget() != pnContainer)
        control = control->parentWidget();
    if (!control)
        return QWidget::eventFilter(watched, event);
    switch (type) {
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* target = static_cast<QWidget*>(watched);
        if (mouse->button() == Qt::LeftButton &&
            target->rect().contains(mouse->position().toPoint()) &&
            control->property("orvClickHook").toBool())
            ControlClick(control);
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (control->property("orvDblClickHook").toBool())
            ControlDblClick(control);
        break;
    default:
        if (control->property("orvMoveHook").toBool())
            ControlMouseMove(control);
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// A handler run by a control hook: what goes wrong is shown, never raised
// into the event that started it.
void TfrmForm::RunHook(const QString& script, bool busyCursor) {
    RunCommand([&] { RunScript(script, busyCursor); });
}

void TfrmForm::ControlClick(QWidget* control) {
    RunHook(ClickScripts.Value(control->objectName()), true);
}

void TfrmForm::ControlDblClick(QWidget* control) {
    RunHook(DblClickScripts.Value(control->objectName()), true);
}

void TfrmForm::ControlMouseMove(QWidget* control) {
    if (control == HoverControl)
        return;
    if (HoverControl)
        RunHook(MouseLeaveScripts.Value(HoverControl->objectName()), false);
    HoverControl = control;
    RunHook(MouseOverScripts.Value(control->objectName()), false);
}

void TfrmForm::ContainerMouseMove() {
    if (!HoverControl)
        return;
    const QString left = HoverControl->objectName();
    HoverControl = nullptr;
    RunHook(MouseLeaveScripts.Value(left), false);
}
