#pragma once

#include "UCatalogue.h"
#include "UDBGridEx.h"
#include "UDatabase.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <bitset>
#include <functional>

class QItemSelectionModel;

class QTimer;
class TViewQuery;

// Splits a text into words at separator characters. A separator ends the
// current word, which is kept even when empty, except that an empty word ended
// by a space is dropped (blanks are skipped); a non-empty word at the end of
// the text is kept. Characters beyond the first 256 code points never separate.
class TWord {
public:
    using TSeparators = std::bitset<256>;

    TWord();

    const QString& Text() const { return m_text; }
    void SetText(const QString& text);
    const TSeparators& Separators() const { return m_separators; }
    void SetSeparators(const TSeparators& separators);
    // The set of the given characters.
    static TSeparators SeparatorSet(QStringView characters);
    // Always true: an empty word ended by a space yields no word.
    bool SkipBlanks() const { return true; }

    int Count() const { return int(m_words.size()); }
    // The word at a 1-based index; empty below 1 or above Count.
    QString Words(int index) const;
    // The 1-based position in Text of the separator that ended a word; 0 for
    // the last word when the end of the text ended it, and out of range.
    int SeparatorPosition(int index) const;

private:
    struct TItem {
        QString Word;
        int Separator = 0;
    };
    void Split();

    QString m_text;
    TSeparators m_separators;
    QList<TItem> m_words;
};

// Column information of a view: the caption of one alias ("as [Caption]") and,
// paired by position, the table and column of a qualified select-list column.
struct TFieldInfo {
    QString TableName;
    QString FieldName;
    QString Caption;
};

// The link between a data-entry form and a view it embeds; filled and read by
// the form.
struct TSubFormInfo {
    int LinkFieldId = 0;     // the host field that links the view
    QString MasterFieldName; // that field's column in the host's table
    QString DetailFieldName; // the column of the view's rows that refers to the host record
};

// Prepares a view's SQL for running: removes every alias written "as [...]"
// (keeping each caption, in text order, in `fieldInfos` when given, which is
// emptied first), and puts the column names of the select list, the second
// line, in square brackets; qualified columns without "(" give, in order, the
// table and column of the entries. The lines are joined again, each followed
// by CR LF. With a list, a select list holding more qualified columns than
// there are aliases raises ERuntimeError.
QString PrepareViewQuery(const QString& sql, QList<TFieldInfo>* fieldInfos = nullptr);

// The table that a name used as a qualifier in a statement stands for: the
// table of an alias given in the statement's FROM clause ("FROM CLIENTS C" or
// "FROM CLIENTS AS C", joins included), the name itself otherwise.
QString TableOfAlias(const QString& sql, const QString& name);

// The content of a view: a borderless form filling its parent, showing the
// rows of the stored view query in a read-only grid. It sits in its own view
// window or on a tab page of a data-entry form, which then filters it on the
// form's current record.
//
// Its data is read when it is first shown and read again on every activation
// (FormActivate, called by its window or by the host form) and later show.
class TfrmIView : public QWidget {
    Q_OBJECT

public:
    // Raised after a double-click opened the form of a row's record.
    using TOpenFormEvent = std::function<void(TfrmIView* sender, QObject* form)>;

    // The content of view `viewId` over the two connections.
    TfrmIView(TConnection& resources, TConnection& data, int viewId, QWidget* parent = nullptr);
    ~TfrmIView() override;

    // Components.
    TDBGridEx* dbgItems = nullptr;
    QItemSelectionModel* ds = nullptr; // the grid's current row; its changes run dsDataChange
    TViewQuery* qryExecView = nullptr; // the view's rows, on the data database

    bool Initialized = false;
    QList<TFieldInfo> FieldInfos;
    int ViewId = 0;
    TSubFormInfo SubFormInfo;
    TOpenFormEvent OnOpenForm;

    // The first call prepares the view's SQL from T_VIEW (without reading
    // data); later calls run FormActivate. Errors are shown in an error box.
    void FormShow();
    // Reads the rows again and captions the columns; does nothing while the
    // SQL is empty. An engine error is shown in an error box (once for a
    // failure that repeats unchanged) and leaves the grid empty.
    void FormActivate();
    // Closes the query and releases the column information.
    void FormClose();
    // Opens the form of the current row's record (the row's ID, 0 without a
    // row) through the main window, then raises OnOpenForm; nothing when no
    // column of the view is the ID of a table. Raises the data layer's errors
    // (no column ID among the rows).
    void dbgItemsDblClick();
    // In its own view window, shows "record/count" in status panel 1.
    void dsDataChange();

    // The table of the first column whose field is ID; empty when none.
    QString IdTableName() const;

    // The record filter of a host form: a Jet condition on the view's columns
    // (e.g. CLIENT='O''Brien'). While the query is open, a change that makes
    // the filter apply runs the query again at once (an invalid condition
    // raises EDatabaseError and leaves filter, switch and rows as they were);
    // switching the filter off reads all rows again at the next turn of the
    // event loop, or at once when the count is asked for.
    void SetFilter(const QString& jetCondition);
    const QString& Filter() const;
    void SetFiltered(bool filtered);
    bool Filtered() const;
    // The number of rows of the query as filtered.
    int RecordCount();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    // Runs the query again after a change of the filter settings: at once, or
    // at the next turn of the event loop when the filter no longer applies.
    void Refilter(bool now);
    // Does a deferred read at once, when one is pending.
    void RunPendingRefilter();
    // Runs the query again keeping the column widths.
    void Reopen();
    // Captions, hides and styles the columns; on activation the widths are
    // fitted to the contents (150 pixels at most), otherwise kept.
    void ApplyColumns(bool activation, const QList<int>& widths = {});
    // Gives the grid's columns the styles of their types and those the
    // application sets for the view.
    void ApplyColumnStyles();
    void ShowFirstRow();
    void FollowParent();

    TResourceCatalogue m_catalogue;
    QString m_viewSql; // the stored query, as written
    TConnection* m_resources;
    QTimer* m_refilter = nullptr;
    bool m_activated = false;
    bool m_activating = false;
    bool m_fittedToRows = false; // the column widths were fitted to rows
    QString m_lastFailure;
    QWidget* m_followed = nullptr;
    QWidget* m_gridViewport = nullptr; // the grid's viewport, watched for double-clicks
};
