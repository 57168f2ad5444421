#include "UForm.h"

#include "UApplication.h"
#include "UDBControls.h"
#include "UDialogs.h"
#include "UExceptions.h"
#include "ULang.h"
#include "ULogin.h"
#include "UReflection.h"
#include "UShell.h"
#include "UToolkit.h"
#include "sDBComboBoxEx.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

const char* const TfrmForm::sqlSelectForm = "SELECT * FROM T_FORM WHERE PK_FORM=:PK_FORM";
const char* const TfrmForm::sqlSelectFormFields =
    "SELECT * FROM T_FORM_FIELDS WHERE FK_FORM=:FK_FORM";
const char* const TfrmForm::sqlView = "SELECT CAPTION FROM T_VIEW WHERE PK_VIEW=:PK_VIEW";
const char* const TfrmForm::sqlSelectFormFieldByPk =
    "SELECT FIELD_NAME FROM T_FORM_FIELDS WHERE PK_FORM_FIELD=:PK_FORM_FIELD";
const char* const TfrmForm::sqlSelectFormFieldByFK =
    "SELECT FIELD_NAME FROM T_FORM_FIELDS, T_FORM\nWHERE FK_FORM_FIELD=:FK_FORM_FIELD AND "
    "FK_FORM=PK_FORM\nAND TABLE_NAME=:TABLE_NAME";

QString FormMessage(const char* key) {
    return Language().SectionText(QStringLiteral("frmForm"), QLatin1String(key),
                                  QLatin1String(key));
}

TfrmForm::TfrmForm(TConnection& resources, TConnection& data, const TdmApplication& parameters,
                   QWidget* parent)
    : QWidget(parent), ADOTable(&data), qrySelectForm(resources), qrySelectFormFields(resources),
      qryView(resources), qrySelectFormFieldByPk(resources), qrySelectFormFieldByFK(resources),
      qry(data), m_resources(resources), m_data(data), m_parameters(parameters) {
    setObjectName(QStringLiteral("frmForm"));
    MarkAsWindow(this);
    // Scripts read and write the controls' Color.
    RegisterWidgetProperties();
    if (IShell* shell = Shell())
        FormKey = shell->CurrentObjectId();

    pnContainer = new QWidget(this);
    pnContainer->setObjectName(QStringLiteral("pnContainer"));

    qrySelectForm.SetSQL(QString::fromLatin1(sqlSelectForm));
    qrySelectFormFields.SetSQL(QString::fromLatin1(sqlSelectFormFields));
    qryView.SetSQL(QString::fromLatin1(sqlView));
    qrySelectFormFieldByPk.SetSQL(QString::fromLatin1(sqlSelectFormFieldByPk));
    qrySelectFormFieldByFK.SetSQL(QString::fromLatin1(sqlSelectFormFieldByFK));

    TimerInit = new QTimer(this);
    TimerInit->setObjectName(QStringLiteral("TimerInit"));
    TimerInit->setInterval(25);
    TimerInit->setSingleShot(true);
    connect(TimerInit, &QTimer::timeout, this, [this] {
        try {
            RunScript(InitScript, true);
            RunScript(DatasetScripts.Value(QStringLiteral("ON_DATA_CHANGE")), true);
        } catch (const ERuntimeError& e) {
            ShowError(e.message());
        }
    });
    SetUpScripts();

    ADOTable.BeforeEdit = [this](TADOTable&) { ADOTableBeforeEdit(); };
    ADOTable.AfterEdit = [this](TADOTable&) { ApplyDefaults(); };
    ADOTable.BeforeInsert = [this](TADOTable&) { ADOTableBeforeInsert(); };
    ADOTable.AfterInsert = [this](TADOTable&) { ApplyDefaults(); };
    ADOTable.BeforeDelete = [this](TADOTable&) { ADOTableBeforeDelete(); };
    ADOTable.BeforePost = [this](TADOTable&) { ADOTableBeforePost(); };
    ADOTable.AfterPost = [this](TADOTable&) { ADOTableAfter(); };
    ADOTable.AfterDelete = [this](TADOTable&) { ADOTableAfter(); };
    ds.SetDataSet(&ADOTable);
    ds.OnDataChange = [this](int) { dsDataChange(); };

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
}

QString TfrmForm::FormText(const char* key) const {
    return Language().FormText(this, QLatin1String(key), QLatin1String(key));
}

QMdiSubWindow* TfrmForm::SubWindow() const {
    return qobject_cast<QMdiSubWindow*>(parentWidget());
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
        if (Confirm(FormText("msgSaveChanges"))) {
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
        } else {
            ADOTable.Cancel();
        }
    }
    QWidget::closeEvent(event);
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
    if (!LoginState().AllRights) {
        const TFormRights rights = ReadFormRights(m_resources, FormKey);
        CanUpdate = rights.Update;
        CanInsert = rights.Insert;
        CanDelete = rights.Delete;
    }

    qrySelectForm.SetParam(QStringLiteral("PK_FORM"), FormKey);
    qrySelectForm.Open();
    const int width = int(qrySelectForm.AsInteger(QStringLiteral("AWIDTH")));
    const int height = int(qrySelectForm.AsInteger(QStringLiteral("AHEIGHT")));
    const QString table = qrySelectForm.AsString(QStringLiteral("TABLE_NAME"));
    InitScript = qrySelectForm.AsString(QStringLiteral("JS_ACTION"));
    qrySelectForm.Close();

    // The stored size is the client's; the window is 5 pixels wider and 20
    // taller, and keeps that size.
    if (QMdiSubWindow* frame = SubWindow()) {
        frame->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint);
        frame->setFixedSize(width + 5, height + 20);
    } else {
        setFixedSize(width + 5, height + 20);
    }

    ADOTable.SetTableName(table);
    ADOTable.Open();
    BuildFieldControls();
    if (LoginState().AllRights || CanUpdate)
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
        ShowError(e.message());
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

void TfrmForm::ADOTableBeforeEdit() {
    if (!LoginState().AllRights && !CanUpdate)
        throw ERuntimeError(FormText("msgNotAuthorized"));
    RunScript(DatasetScripts.Value(QStringLiteral("ON_EDIT")), true);
}

void TfrmForm::ADOTableBeforeInsert() {
    if (!LoginState().AllRights && !CanInsert)
        throw ERuntimeError(FormText("msgNotAuthorized"));
    RunScript(DatasetScripts.Value(QStringLiteral("ON_INSERT")), true);
}

void TfrmForm::ADOTableBeforeDelete() {
    // The user is asked first and refused afterwards.
    if (!Confirm(FormText("msgDeleteConfirm")))
        throw EAbort();
    if (!LoginState().AllRights && !CanDelete)
        throw ERuntimeError(FormText("msgNotAuthorized"));
    RunScript(DatasetScripts.Value(QStringLiteral("ON_DELETE")), true);
}

void TfrmForm::ApplyDefaults() {
    for (int i = 0; i < ADOTable.FieldCount(); ++i) {
        const QString text = ADOTable.FieldDef(i).DefaultText;
        if (!text.isEmpty())
            ADOTable.SetAsString(i, text);
    }
}

void TfrmForm::ADOTableBeforePost() {
    RunScript(DatasetScripts.Value(QStringLiteral("ON_POST")), true);
}

void TfrmForm::ADOTableAfter() {
    // A value just stored shows up in the lists of stored values.
    for (auto* combo : pnContainer->findChildren<TsDBComboboxEX*>(Qt::FindDirectChildrenOnly))
        if (combo->ListType == 1)
            combo->FillListItems();
}

QString TfrmForm::EmbeddedViewFilter(const TSubFormInfo& info) const {
    const int field = ADOTable.FieldByName(info.MasterFieldName);
    const QVariant value = ADOTable.Value(field);
    QString text;
    switch (ADOTable.FieldDef(field).DataType) {
    case TColumnDataType::OneByteText:
    case TColumnDataType::WideText:
    case TColumnDataType::Memo:
    case TColumnDataType::WideMemo:
        text = u'\'' + ADOTable.AsString(field).replace(u'\'', QStringLiteral("''")) + u'\'';
        break;
    default:
        // A record without a value (a new one) has no detail rows; an empty
        // value would make the filter invalid.
        if (value.isNull())
            text = QStringLiteral("NULL");
        else if (value.metaType().id() == QMetaType::Bool)
            text = value.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
        else if (value.metaType().id() == QMetaType::QDateTime) {
            const QDateTime when = value.toDateTime();
            text =
                u'#' +
                when.toString(when.time() == QTime(0, 0) ? QStringLiteral("MM/dd/yyyy")
                                                         : QStringLiteral("MM/dd/yyyy HH:mm:ss")) +
                u'#';
        } else
            text = TQuery::ToString(value);
        break;
    }
    return info.DetailFieldName + u'=' + text;
}

void TfrmForm::dsDataChange() {
    if (IShell* shell = Shell())
        shell->SetStatusPanel(1, QString::number(ADOTable.RecNo()) + u'/' +
                                     QString::number(ADOTable.RecordCount()));
    try {
        RunScript(DatasetScripts.Value(QStringLiteral("ON_DATA_CHANGE")), true);
    } catch (const ERuntimeError& e) {
        ShowError(e.message());
    }
    for (const TEmbeddedView& view : m_views) {
        if (!view.Content)
            continue;
        try {
            const TSubFormInfo& info = view.Content->SubFormInfo;
            const QString filter = EmbeddedViewFilter(info);
            view.Content->SetFiltered(false);
            view.Content->SetFilter(filter);
            if (!info.DetailFieldName.isEmpty())
                view.Content->SetFiltered(true);
        } catch (const ERuntimeError& e) {
            ShowError(e.message());
            return;
        }
    }
}

void TfrmForm::FormActivate() {
    if (SkipNextActivation) {
        SkipNextActivation = false;
        return;
    }
    for (QObject* component : OwnedComponents(this)) {
        try {
            if (auto* combo = qobject_cast<TsDBComboboxEX*>(component)) {
                if (combo->ListType == 2)
                    combo->FillListItems();
            } else if (auto* view = qobject_cast<TfrmIView*>(component)) {
                view->FormActivate();
            }
        } catch (const ERuntimeError& e) {
            ShowError(e.message());
        }
    }
    if (LoginState().AllRights || CanUpdate)
        EditAndCancel();
    else if (ADOTable.State() != TDataSetState::Browse)
        ADOTable.Cancel();
}

void TfrmForm::LinkDetailForm(TfrmIView* view, QObject* detailForm) {
    auto* detail = qobject_cast<TfrmForm*>(detailForm);
    if (!view || !detail)
        return;
    const TSubFormInfo& info = view->SubFormInfo;
    try {
        TADOTable& table = detail->ADOTable;
        const int column = table.FieldByName(info.DetailFieldName);
        table.FieldDef(column).DefaultText = ADOTable.AsString(info.MasterFieldName);
        // The link cannot be changed by hand.
        for (QObject* child : detail->pnContainer->children()) {
            TDataLink* link = nullptr;
            if (auto* edit = qobject_cast<TDBEdit*>(child))
                link = &edit->DataLink();
            else if (auto* combo = qobject_cast<TsDBComboboxEX*>(child))
                link = &combo->DataLink();
            if (link && link->FieldName().compare(info.DetailFieldName, Qt::CaseInsensitive) == 0) {
                static_cast<QWidget*>(child)->setEnabled(false);
                break;
            }
        }
        if (view->RecordCount() == 0)
            table.Insert();
    } catch (const ERuntimeError& e) {
        ShowError(e.message());
    }
}

void TfrmForm::ImageClick(TDBImage* image) {
    if (!image->DataLink().Edit())
        return;
    const QString file = PickPictureFile(FormText("sPictureFilter"));
    if (file.isEmpty())
        return;
    try {
        image->LoadFromFile(file);
    } catch (const ERuntimeError& e) {
        ShowError(e.message());
    }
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
    try {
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
    } catch (const ERuntimeError& e) {
        ShowError(e.message());
    } catch (const EAbort&) {
    }
}
