#pragma once

#include "UCatalogue.h"
#include "UControlField.h"
#include "UDataSet.h"
#include "UDataSetActions.h"
#include "UDatabase.h"
#include "UFormSession.h"
#include "UIView.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QMdiArea;
class QMdiSubWindow;
class QTabWidget;
class QTimer;
class TDBImage;
class THttpAbort;
class TJavaScript;

// The static picture of a FixedImage field, drawn by the PICTURE_ATTRS flags:
// stretched to the control (proportions kept when asked, never enlarged when
// only proportional), centred or at the top left.
class TFixedImage : public QWidget {
    Q_OBJECT

public:
    explicit TFixedImage(QWidget* parent = nullptr) : QWidget(parent) {}
    void SetPicture(const QImage& picture, int attrs);
    const QImage& Picture() const { return m_picture; }
    int Attrs() const { return m_attrs; }
    // Where the picture is drawn in the control.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
    int m_attrs = 0;
};

// A view shown on a page of a View field; it lives on that page.
struct TEmbeddedView {
    QPointer<TfrmIView> Content;
};

// The window of a data-entry form: it builds its controls from the form
// session it is given (the definition, the table, the rights, the script
// handlers) and shows one record of the table at a time.
class TfrmForm : public QWidget, public IDataSetActionTarget, public IFormHost {
    Q_OBJECT

public:
    // The window shows the session, which it keeps.
    explicit TfrmForm(std::unique_ptr<TFormSession> session, QWidget* parent = nullptr);
    ~TfrmForm() override;

    TFormSession& Session() const { return *m_session; }

    // Components; the table is the session's.
    QWidget* pnContainer = nullptr;
    TADOTable& ADOTable;
    TDataSource ds;
    QTimer* TimerInit = nullptr;

    // Window state; the rights are the session's.
    const int FormKey;
    bool& CanUpdate;
    bool& CanInsert;
    bool& CanDelete;
    bool SkipNextActivation = false;
    // Scripting: the form's script, run by the init timer, and the handlers
    // that scripts register, by control name or by dataset event name (the
    // session's lists).
    QString& InitScript;
    TScriptList& ClickScripts;
    TScriptList& DblClickScripts;
    TScriptList& MouseOverScripts;
    TScriptList& MouseLeaveScripts;
    TScriptList& DatasetScripts;
    // The control that has the focus when the form opens: the first visible,
    // enabled one in tab order.
    QPointer<QWidget> FirstFocusControl;
    // The nesting level of the script running now; -1 when none runs.
    int ScriptDepth = -1;
    static constexpr int kScriptLevels = 11;
    // The control the mouse was last seen over.
    QPointer<QWidget> HoverControl;
    // The window was asked to close while one of its scripts ran: the scripts
    // are stopped and the window closes once they have unwound.
    bool ClosePending() const override { return m_closePending; }

    // Runs a script text with the prelude in front, on the component of the
    // next nesting level; skipped beyond the last level. Script errors are
    // shown to the user; an engine that cannot start raises ERuntimeError.
    void RunScript(const QString& script, bool busyCursor) override;
    // The functions scripts reach through Host.Call (the session's); errors
    // give empty text.
    QString ScriptCall(const QString& name, const QStringList& params);
    // Registers a handler: the body of the function text `code` for event
    // `event` of control `target` (or of the table when target is "DATASET").
    void ScriptSet(const QString& target, const QString& event, const QString& code);
    void ScriptAlert(const QString& text);
    void ScriptError(int line, const QString& description);
    // The hooks of the field controls.
    void ControlClick(QWidget* control);
    void ControlDblClick(QWidget* control);
    void ControlMouseMove(QWidget* control);
    void ContainerMouseMove();

    // The show sequence: reads the definition, sizes the window, opens the
    // table and builds the controls. Errors are raised (ERuntimeError) and
    // the window must then be discarded. Run once, by the main window, after
    // the window was put in its MDI frame and before it is shown.
    void FormShow();
    void BuildFieldControls();
    // The window became the active child window.
    void FormActivate();

    // IFormHost: the lists of stored values after a post or a delete, the
    // components by name, the end of the web requests.
    void StoredValuesChanged() override;
    QObject* Component(const QString& name) override;
    THttpAbort* HttpAbort() override { return m_httpAbort; }
    void dsDataChange();
    // Called when a detail form was opened from one of the embedded views.
    void LinkDetailForm(TfrmIView* view, QObject* detailForm);
    // Makes this form the detail of a master record: new records get `value`
    // in `column`, and the control of that column is fixed while the current
    // record is new or belongs to that master.
    void SetMasterLink(const QString& column, const QString& value);

    // The embedded views, in the order they were made.
    const QList<TEmbeddedView>& EmbeddedViews() const { return m_views; }
    // The filter text of an embedded view for the current record:
    // DetailFieldName=V, V quoted when the master column holds text.
    QString EmbeddedViewFilter(const TSubFormInfo& info) const;
    // The record position shown in the status bar: "record/count", a new
    // record counted after the stored ones.
    QString RecordPosition() const;

    // The file chooser of Image fields: the chosen file, empty when cancelled.
    // Tests replace it.
    std::function<QString(const QString& filter)> PickPictureFile;
    // A click on an Image field: edit mode, then a picture file stored as it is.
    void ImageClick(TDBImage* image);

    // The record commands of the main window's ribbon.
    bool DataSetActionEnabled(TDataSetAction action) const override;
    void ExecuteDataSetAction(TDataSetAction action) override;

    // The sub-window holding the form in the MDI frame.
    QMdiSubWindow* SubWindow() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString FormText(const char* key) const;
    void BuildViewField(QTabWidget* pages, const QString& values, int linkFieldId);
    void WatchActivation();
    void EditAndCancel();
    void FollowMasterLink();
    void FilterEmbeddedViews();
    void WatchControl(QWidget* control, FieldType type);
    void SetUpScripts();
    void RunHook(const QString& script, bool busyCursor);
    void CloseScripts();
    void StopScriptsAndCloseLater();
    void CloseWhenUnwound();

    std::unique_ptr<TFormSession> m_session;
    TConnection& m_resources;
    TConnection& m_data;
    QList<TEmbeddedView> m_views;
    QList<TJavaScript*> m_scripts;     // one per nesting level
    THttpAbort* m_httpAbort = nullptr; // ends the scripts' web requests when closing
    bool m_closePending = false;
    bool m_shown = false;
    bool m_active = false;
    // The control of the master link of a detail form (SetMasterLink).
    QPointer<QWidget> m_linkControl;
    QSet<QString> m_probeFailures; // errors of EditAndCancel already shown
    bool m_linkControlEnabled = true;
};

// Puts a window for the form session in `area` under `title` and runs its show
// sequence, then shows it. A definition that cannot be built does not open:
// its message is shown, the window discarded, and null returned.
TfrmForm* OpenFormInArea(QMdiArea& area, std::unique_ptr<TFormSession> session,
                         const QString& title);
