// The scripts of a form window: one script component per nesting level, the
// running of handlers, and the hooks that run them on clicks and mouse moves.
// Handler registration and the functions of Host.Call are the session's.

#include "DTools.h"
#include "ScriptPrelude.h"
#include "ScriptTools.h"
#include "UAutomation.h"
#include "UCommand.h"
#include "UDBControls.h"
#include "UDialogs.h"
#include "UExceptions.h"
#include "UForm.h"
#include "UHttp.h"
#include "ULang.h"
#include "UReflection.h"
#include "sDBRate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTimer>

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
    m_session->ScriptSet(target, event, code);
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

QString TfrmForm::ScriptCall(const QString& name, const QStringList& params) {
    return m_session->ScriptCall(name, params);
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
