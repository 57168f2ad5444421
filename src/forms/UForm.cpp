#include "UForm.h"

#include "UApplication.h"
#include "UCommand.h"
#include "UDBControls.h"
#include "UDialogs.h"
#include "UExceptions.h"
#include "ULang.h"
#include "UReflection.h"
#include "USession.h"
#include "UShell.h"
#include "UToolkit.h"
#include "sDBComboBoxEx.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

namespace {

// Ctrl with Home, End, Page Up and Page Down move between records wherever
// the focus is in the form: a field's own meaning of them (the start or end
// of its text) gives way to the main window's shortcuts.
class TRecordMoveKeys : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->modifiers() == Qt::ControlModifier &&
                (key->key() == Qt::Key_Home || key->key() == Qt::Key_End ||
                 key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown))
                return true; // not accepted: the shortcut runs
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

TfrmForm::TfrmForm(std::unique_ptr<TFormSession> session, QWidget* parent)
    : QWidget(parent), ADOTable(session->ADOTable), FormKey(session->FormKey()),
      CanUpdate(session->CanUpdate), CanInsert(session->CanInsert), CanDelete(session->CanDelete),
      InitScript(session->InitScript), ClickScripts(session->ClickScripts),
      DblClickScripts(session->DblClickScripts), MouseOverScripts(session->MouseOverScripts),
      MouseLeaveScripts(session->MouseLeaveScripts), DatasetScripts(session->DatasetScripts),
      m_session(std::move(session)), m_resources(m_session->Application().ADOConnection),
      m_data(m_session->Application().ADOConnectionData) {
    setObjectName(QStringLiteral("frmForm"));
    MarkAsWindow(this);
    // Scripts read and write the controls' Color.
    RegisterWidgetProperties();
    m_session->SetHost(this);

    pnContainer = new QWidget(this);
    pnContainer->setObjectName(QStringLiteral("pnContainer"));

    TimerInit = new QTimer(this);
    TimerInit->setObjectName(QStringLiteral("TimerInit"));
    TimerInit->setInterval(25);
    TimerInit->setSingleShot(true);
    connect(TimerInit, &QTimer::timeout, this, [this] {
        RunCommand([this] {
            RunScript(InitScript, true);
            RunScript(DatasetScripts.Value(QStringLiteral("ON_DATA_CHANGE")), true);
        });
    });
    SetUpScripts();

    ds.SetDataSet(&ADOTable);
    connect(&ds, &TDataSource::DataChange, this, [this] { dsDataChange(); });

    PickPictureFile = [this](const QString& filter) {
        return QFileDialog::getOpenFileName(this, QString(), QString(), filter);
    };
}

TfrmForm::~TfrmForm() {
    CloseScripts();
    // The controls' data links let go of the table before it closes.
    delete pnContainer;
    pnContainer = nullptr;
    ds.SetDataSet(nullptr);
    m_session->SetHost(nullptr);
}

QString TfrmForm::FormText(const char* key) const {
    return Language().FormText(this, QLatin1String(key), QLatin1String(key));
}

QMdiSubWindow* TfrmForm::SubWindow() const {
    return qobject_cast<QMdiSubWindow*>(parentWidget());
}

TfrmForm* OpenFormInArea(QMdiArea& area, std::unique_ptr<TFormSession> session,
                         const QString& title) {
    auto* form = new TfrmForm(std::move(session));
    QMdiSubWindow* window = area.addSubWindow(form);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    form->setWindowTitle(title);
    try {
        form->FormShow();
    } catch (const ERuntimeError& e) {
        area.removeSubWindow(window);
        delete window;
        ShowError(e.message());
        return nullptr;
    }
    window->show();
    // The first field takes the focus once the window is the active child:
    // set before, the activation hands the focus on to a field of its own.
    area.setActiveSubWindow(window);
    if (form->FirstFocusControl)
        form->FirstFocusControl->setFocus();
    return form;
}

// A record being changed is not dropped unasked when its window closes: the
// user posts it (the window stays open when the post fails) or discards it.
void TfrmForm::closeEvent(QCloseEvent* event) {
    // Asked from inside a running script of the window (its event processing):
    // the script is stopped and the window closes once it has unwound, so that
    // nothing still on the stack finds the window freed.
    if (ScriptDepth >= 0) {
        StopScriptsAndCloseLater();
        event->ignore();
        return;
    }
    m_closePending = false;
    if (ADOTable.Active() && ADOTable.State() != TDataSetState::Browse) {
        switch (ShowMessage(FormText("msgSaveChanges"), TMsgKind::Question)) {
        case TMsgResult::Yes:
            try {
                ADOTable.Post();
            } catch (const ERuntimeError& e) {
                ShowError(e.message());
                event->ignore();
                return;
            } catch (const EAbort&) {
                event->ignore();
                return;
            }
            break;
        case TMsgResult::No:
            ADOTable.Cancel();
            break;
        default:
            // Cancel keeps the window, and the change in progress.
            event->ignore();
            return;
        }
    }
    QWidget::closeEvent(event);
}

// Escape not taken by the focused field (its own change already undone)
// cancels the change of the whole record.
void TfrmForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        ADOTable.Active() && ADOTable.State() != TDataSetState::Browse) {
        event->accept();
        ExecuteDataSetAction(TDataSetAction::Cancel);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    pnContainer->setGeometry(rect());
}

// --- The show sequence ---------------------------------------------------

void TfrmForm::FormShow() {
    if (m_shown)
        return;
    m_shown = true;
    Language().ApplyToForm(this);
    m_session->Open();
    const int width = m_session->Definition().Width;
    const int height = m_session->Definition().Height;

    // The stored size is the client's; the window is 5 pixels wider and 20
    // taller, and keeps that size.
    if (QMdiSubWindow* frame = SubWindow()) {
        frame->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint);
        frame->setFixedSize(width + 5, height + 20);
    } else {
        setFixedSize(width + 5, height + 20);
    }

    BuildFieldControls();
    auto* moveKeys = new TRecordMoveKeys(this);
    for (QWidget* part : pnContainer->findChildren<QWidget*>())
        part->installEventFilter(moveKeys);
    if (FirstFocusControl)
        FirstFocusControl->setFocus();
    // The embedded views show the current record's rows from the start,
    // whatever the rights (no record: no rows).
    RunCommand([this] { FilterEmbeddedViews(); });
    if (m_session->MayUpdate())
        EditAndCancel();
    WatchActivation();
    TimerInit->start();
}

// Edit mode and straight back: runs the edit handlers and drops any change not
// posted. An empty table has no record to edit.
void TfrmForm::EditAndCancel() {
    if (ADOTable.IsEmpty() && ADOTable.State() == TDataSetState::Browse)
        return;
    try {
        ADOTable.Edit();
    } catch (const ERuntimeError& e) {
        // The same failure at every activation (a default that does not
        // convert) is shown once.
        if (!m_probeFailures.contains(e.message())) {
            m_probeFailures.insert(e.message());
            ShowError(e.message());
        }
    } catch (const EAbort&) {
    }
    ADOTable.Cancel();
}

// The form learns of its activation from the MDI frame: it runs FormActivate
// when it becomes the active child after another one (or for the first time),
// not when the whole program comes back to the front.
void TfrmForm::WatchActivation() {
    QMdiSubWindow* frame = SubWindow();
    QMdiArea* area = frame ? frame->mdiArea() : nullptr;
    if (!area)
        return;
    connect(area, &QMdiArea::subWindowActivated, this, [this, frame](QMdiSubWindow* window) {
        if (!window)
            return;
        if (window != frame) {
            m_active = false;
            return;
        }
        if (m_active)
            return;
        m_active = true;
        FormActivate();
    });
    if (area->activeSubWindow() == frame) {
        m_active = true;
        FormActivate();
    }
}

// --- Record lifecycle ----------------------------------------------------

void TfrmForm::StoredValuesChanged() {
    // A value just stored shows up in the lists of stored values.
    for (auto* combo : pnContainer->findChildren<TsDBComboboxEX*>(Qt::FindDirectChildrenOnly))
        if (combo->ListType == 1)
            combo->FillListItems();
}

QObject* TfrmForm::Component(const QString& name) {
    return FindOwnedComponent(this, name);
}

QString TfrmForm::EmbeddedViewFilter(const TSubFormInfo& info) const {
    const int field = ADOTable.FieldByName(info.MasterFieldName);
    const QVariant value = ADOTable.Value(field);
    QString text;
    if (value.isNull()) {
        // No record, a new one or an empty link value: no detail rows (an
        // equality with NULL is never true).
        text = QStringLiteral("NULL");
    } else {
        switch (ADOTable.FieldDef(field).DataType) {
        case TColumnDataType::OneByteText:
        case TColumnDataType::WideText:
        case TColumnDataType::Memo:
        case TColumnDataType::WideMemo:
            text = u'\'' + ADOTable.AsString(field).replace(u'\'', QStringLiteral("''")) + u'\'';
            break;
        default:
            if (value.metaType().id() == QMetaType::Bool)
                text = value.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
            else if (value.metaType().id() == QMetaType::QDateTime) {
                const QDateTime when = value.toDateTime();
                text = u'#' +
                       when.toString(when.time() == QTime(0, 0)
                                         ? QStringLiteral("MM/dd/yyyy")
                                         : QStringLiteral("MM/dd/yyyy HH:mm:ss")) +
                       u'#';
            } else
                text = TQuery::ToString(value);
            break;
        }
    }
    return info.DetailFieldName + u'=' + text;
}

QString TfrmForm::RecordPosition() const {
    // A new record takes its place after the stored ones.
    if (ADOTable.State() == TDataSetState::Insert) {
        const QString place = QString::number(ADOTable.RecordCount() + 1);
        return place + u'/' + place;
    }
    return QString::number(ADOTable.RecNo()) + u'/' + QString::number(ADOTable.RecordCount());
}

void TfrmForm::FilterEmbeddedViews() {
    for (const TEmbeddedView& view : m_views) {
        if (!view.Content)
            continue;
        const TSubFormInfo& info = view.Content->SubFormInfo;
        // A view without a link to a column of this table shows all its rows.
        if (info.DetailFieldName.isEmpty() || info.MasterFieldName.isEmpty() ||
            ADOTable.FieldIndex(info.MasterFieldName) < 0) {
            view.Content->SetFiltered(false);
            continue;
        }
        const QString filter = EmbeddedViewFilter(info);
        view.Content->SetFiltered(false);
        view.Content->SetFilter(filter);
        view.Content->SetFiltered(true);
    }
}

void TfrmForm::dsDataChange() {
    // The table was closed under the form (the connection is closing): there
    // is no record to show or to filter on.
    if (!ADOTable.Active())
        return;
    if (IShell* shell = Shell())
        shell->SetStatusPanel(1, RecordPosition());
    FollowMasterLink();
    RunCommand([this] { RunScript(DatasetScripts.Value(QStringLiteral("ON_DATA_CHANGE")), true); });
    RunCommand([this] { FilterEmbeddedViews(); });
}

void TfrmForm::FormActivate() {
    if (SkipNextActivation) {
        SkipNextActivation = false;
        return;
    }
    for (QObject* component : OwnedComponents(this)) {
        RunCommand([component] {
            if (auto* combo = qobject_cast<TsDBComboboxEX*>(component)) {
                if (combo->ListType == 2)
                    combo->FillListItems();
            } else if (auto* view = qobject_cast<TfrmIView*>(component)) {
                view->FormActivate();
            }
        });
    }
    // A change the user has made and not posted stays as it is: a look at
    // another window must not throw away what was typed.
    if (ADOTable.State() != TDataSetState::Browse && ADOTable.Modified())
        return;
    if (m_session->MayUpdate())
        EditAndCancel();
    else if (ADOTable.State() != TDataSetState::Browse)
        ADOTable.Cancel();
}

void TfrmForm::LinkDetailForm(TfrmIView* view, QObject* detailForm) {
    auto* detail = qobject_cast<TfrmForm*>(detailForm);
    if (!view || !detail)
        return;
    const TSubFormInfo& info = view->SubFormInfo;
    RunCommand([&] {
        detail->SetMasterLink(info.DetailFieldName, ADOTable.AsString(info.MasterFieldName));
        if (view->RecordCount() == 0)
            detail->ADOTable.Insert();
    });
}

void TfrmForm::SetMasterLink(const QString& column, const QString& value) {
    m_session->SetMasterLink(column, value); // an unknown column is reported here
    if (m_linkControl)
        m_linkControl->setEnabled(m_linkControlEnabled);
    m_linkControl = nullptr;
    for (QObject* child : pnContainer->children()) {
        TRecordBinder* link = nullptr;
        if (auto* edit = qobject_cast<TDBEdit*>(child))
            link = &edit->DataLink();
        else if (auto* combo = qobject_cast<TsDBComboboxEX*>(child))
            link = &combo->DataLink();
        if (link && link->FieldName().compare(column, Qt::CaseInsensitive) == 0) {
            m_linkControl = static_cast<QWidget*>(child);
            m_linkControlEnabled = m_linkControl->isEnabled();
            break;
        }
    }
    FollowMasterLink();
}

// The link column cannot be changed by hand while the record belongs to the
// master (or is new, and so gets the master's value); any other record is
// the user's to change as the field allows.
void TfrmForm::FollowMasterLink() {
    if (!m_linkControl || !ADOTable.Active())
        return;
    const bool linked = ADOTable.State() == TDataSetState::Insert ||
                        ADOTable.AsString(m_session->LinkColumn()) == m_session->LinkValue();
    m_linkControl->setEnabled(m_linkControlEnabled && !linked);
}

void TfrmForm::ImageClick(TDBImage* image) {
    if (!image->DataLink().Edit())
        return;
    const QString file = PickPictureFile(FormText("sPictureFilter"));
    if (file.isEmpty())
        return;
    RunCommand([&] { image->LoadFromFile(file); });
}

// --- Record commands -----------------------------------------------------

bool TfrmForm::DataSetActionEnabled(TDataSetAction action) const {
    if (!ADOTable.Active())
        return false;
    const bool browsing = ADOTable.State() == TDataSetState::Browse;
    const bool editing = !browsing;
    switch (action) {
    case TDataSetAction::First:
    case TDataSetAction::Prior:
        return !ADOTable.Bof() || editing;
    case TDataSetAction::Next:
    case TDataSetAction::Last:
        return !ADOTable.Eof() || editing;
    case TDataSetAction::Insert:
        return true;
    case TDataSetAction::Edit:
        return browsing && !ADOTable.IsEmpty();
    case TDataSetAction::Delete:
        return !ADOTable.IsEmpty() || ADOTable.State() == TDataSetState::Insert;
    case TDataSetAction::Post:
    case TDataSetAction::Cancel:
        return editing;
    }
    return false;
}

void TfrmForm::ExecuteDataSetAction(TDataSetAction action) {
    // What the user typed in the focused control belongs to the record.
    RunCommand([this, action] {
        switch (action) {
        case TDataSetAction::First:
            ADOTable.First();
            break;
        case TDataSetAction::Prior:
            ADOTable.Prior();
            break;
        case TDataSetAction::Next:
            ADOTable.Next();
            break;
        case TDataSetAction::Last:
            ADOTable.Last();
            break;
        case TDataSetAction::Insert:
            ADOTable.Insert();
            break;
        case TDataSetAction::Edit:
            ADOTable.Edit();
            break;
        case TDataSetAction::Delete:
            if (ADOTable.State() == TDataSetState::Insert)
                ADOTable.Cancel();
            else
                ADOTable.Delete();
            break;
        case TDataSetAction::Post:
            ADOTable.Post();
            break;
        case TDataSetAction::Cancel:
            ADOTable.Cancel();
            break;
        }
    });
}
