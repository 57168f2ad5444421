/*
 * Shows a stored view's result rows in a grid, together with the parsing helpers that the view
 * needs. TWord splits a line at a set of separator characters. PrepareViewQuery strips the "as
 * [Caption]" aliases, brackets the names of the select list and records a caption, table and field
 * for each qualified column. TableOfAlias maps a table alias back to its table name through the
 * statement's own FROM clause. TfrmIView reads and prepares the view's SQL the first time it is
 * shown, and reopens the query at each activation. Filter changes reopen it either at once or
 * through a zero-delay timer, and column types, captions, widths and styles are applied after each
 * opening.
 */
#include "UIView.h"

#include "UApplication.h"
#include "UCommand.h"
#include "UDBGridEx.h"
#include "UDialogs.h"
#include "UExceptions.h"
#include "UJetSchema.h"
#include "ULang.h"
#include "UMDIChild.h"
#include "UReflection.h"
#include "UShell.h"
#include "UToolkit.h"
#include "UViewQuery.h"

#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

// --- TWord -----------------------------------------------------------------

TWord::TWord() : m_separators(SeparatorSet(u" ")) {}

// Only characters whose code fits the bitset can be separators; any others are silently left out.
TWord::TSeparators TWord::SeparatorSet(QStringView characters) {
    TSeparators set;
    for (const QChar c : characters)
        if (c.unicode() < set.size())
            set.set(c.unicode());
    return set;
}

// Text and separators re-split only when they change, so setting the same value twice costs
// nothing.
void TWord::SetText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    Split();
}

void TWord::SetSeparators(const TSeparators& separators) {
    if (separators == m_separators)
        return;
    m_separators = separators;
    Split();
}

// Each separator closes the word before it, which is stored with the 1-based position of that
// separator; the last word, which has no separator, gets 0. For "a,,b" split at commas this gives
// "a" (2), "" (3) and "b" (0). A separator at the very end adds no empty word after it.
void TWord::Split() {
    m_words.clear();
    QString word;
    for (qsizetype i = 0; i < m_text.size(); ++i) {
        const char16_t c = m_text[i].unicode();
        if (c >= m_separators.size() || !m_separators.test(c)) {
            word.append(m_text[i]);
            continue;
        }
        // With SkipBlanks on, a space right after another separator, or at the start, adds no
        // empty word, so runs of spaces count as one break.
        if (!(SkipBlanks() && word.isEmpty() && c == u' '))
            m_words.append({word, int(i + 1)});
        word.clear();
    }
    if (!word.isEmpty())
        m_words.append({word, 0});
}

// Indexes are 1-based; out of range gives an empty word, or a separator position of 0.
QString TWord::Words(int index) const {
    if (index < 1 || index > Count())
        return {};
    return m_words[index - 1].Word;
}

int TWord::SeparatorPosition(int index) const {
    if (index < 1 || index > Count())
        return 0;
    return m_words[index - 1].Separator;
}

// --- PrepareViewQuery -----------------------------------------------------------

namespace {

const QString kViewSection = QStringLiteral("frmIView");

// Lines ended by CR, LF or CR LF; a line break at the very end opens no line.
QStringList SplitLines(const QString& text) {
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(line);
            line.clear();
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            line.append(c);
        }
    }
    // "a\r\nb\n" gives "a" and "b", while "a\n\nb" keeps the empty middle line.
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

} // namespace

// The result always ends each line with CR LF, including the last. Captions go into fieldInfos in
// the order their aliases appear, and tables and fields fill those same entries in the order of
// the qualified columns. An ERuntimeError is thrown when there are more qualified columns than
// captions.
QString PrepareViewQuery(const QString& sql, QList<TFieldInfo>* fieldInfos) {
    if (fieldInfos)
        fieldInfos->clear();

    // Aliases: each "as [Caption]" goes, the caption is kept. An alias whose
    // bracket is never closed ends the removal and stays in the text. The
    // search goes on after a removal, so that the text on either side of it
    // never makes an alias that was not written.
    static const QString aliasStart = QStringLiteral("as [");
    QString text = sql;
    qsizetype from = 0;
    for (;;) {
        // The search is case-sensitive, so only the lower-case "as [" is removed; for "t.Name as
        // [Nom]" the text becomes "t.Name " and "Nom" is kept as a caption.
        const qsizetype start = text.indexOf(aliasStart, from);
        if (start < 0)
            break;
        const qsizetype end = text.indexOf(u']', start + aliasStart.size());
        if (end < 0)
            break;
        const QString caption =
            text.mid(start + aliasStart.size(), end - start - aliasStart.size());
        text.remove(start, end - start + 1);
        from = start;
        if (fieldInfos)
            fieldInfos->append({QString(), QString(), caption});
    }

    // The select list is found only on the second line; a statement of a single line is returned
    // with its line breaks normalised and nothing bracketed.
    QStringList lines = SplitLines(text);
    if (lines.size() >= 2) {
        // The select list is the second line; every comma ends a column.
        TWord words;
        words.SetSeparators(TWord::SeparatorSet(u","));
        words.SetText(lines[1]);
        QStringList columns;
        int qualified = 0;
        for (int i = 1; i <= words.Count(); ++i) {
            const QString word = words.Words(i);
            const QString column = TrimControl(word);
            const qsizetype dot = column.indexOf(u'.');
            // A column holding a call is kept as written, trimmed, and does not use up a caption's
            // table and field.
            if (word.contains(u'(')) {
                columns.append(column);
            } else if (dot >= 0) {
                const QString table = column.left(dot);
                const QString field = column.mid(dot + 1);
                if (fieldInfos) {
                    // Only qualified columns are paired with captions, and the pairing is by
                    // count: the n-th qualified column fills fieldInfos[n - 1].
                    if (qualified >= fieldInfos->size())
                        throw ERuntimeError(FormatText(
                            Language().SectionText(kViewSection,
                                                   QStringLiteral("msgMoreColumnsThanCaptions"),
                                                   QStringLiteral("msgMoreColumnsThanCaptions")),
                            {column}));
                    (*fieldInfos)[qualified].TableName = table;
                    (*fieldInfos)[qualified].FieldName = field;
                }
                ++qualified;
                // The split is at the first dot, so "t.Name" becomes "t.[Name]" and its table "t"
                // stays as written.
                columns.append(table + QStringLiteral(".[") + field + u']');
            } else {
                columns.append(u'[' + column + u']');
            }
        }
        lines[1] = columns.join(u',');
    }

    QString prepared;
    for (const QString& line : lines)
        prepared += line + QStringLiteral("\r\n");
    return prepared;
}

// --- Table aliases ------------------------------------------------------------------

namespace {

// The words of an SQL text for the alias lookup: names (brackets kept),
// quoted texts as one word, and single punctuation characters.
QStringList SqlWords(const QString& sql) {
    QStringList words;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        if (c == u'[') {
            end = sql.indexOf(u']', i);
            end = end < 0 ? n : end + 1;
        } else if (c == u'\'' || c == u'"') {
            end = sql.indexOf(c, i + 1);
            end = end < 0 ? n : end + 1;
        } else if (c.isLetterOrNumber() || c == u'_') {
            // Dots are part of a name, so "c.ID" is one word; a bracket or quote with no closing
            // character runs to the end of the text.
            while (end < n && (sql[end].isLetterOrNumber() || sql[end] == u'_' || sql[end] == u'.'))
                ++end;
        }
        words.append(sql.mid(i, end - i));
        i = end;
    }
    return words;
}

bool IsWord(const QString& word, const char* keyword) {
    return word.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

QString Unbracket(const QString& name) {
    const QString t = name.trimmed();
    if (t.size() >= 2 && t.startsWith(u'[') && t.endsWith(u']'))
        return t.mid(1, t.size() - 2);
    return t;
}

} // namespace

// For "SELECT c.ID FROM [Clients] AS c WHERE ..." and the name "c", the scan reaches "[Clients]"
// as a table, skips AS and matches "c", returning "Clients". A name that is itself one of the
// tables is returned unbracketed, and a name that is not found comes back unchanged.
QString TableOfAlias(const QString& sql, const QString& name) {
    const QString wanted = Unbracket(name);
    if (wanted.isEmpty())
        return name;
    const QStringList words = SqlWords(sql);
    // The FROM of the statement itself (not of a subquery).
    int depth = 0;
    qsizetype i = 0;
    // Parentheses are counted so that a FROM inside a subquery of the select list does not count;
    // without a top-level FROM, i ends at the last word and the next loop reads nothing.
    for (; i < words.size(); ++i) {
        if (words[i] == u"(")
            ++depth;
        else if (words[i] == u")")
            --depth;
        else if (depth == 0 && IsWord(words[i], "FROM"))
            break;
    }
    static const char* const kJoins[] = {"INNER", "LEFT", "RIGHT", "OUTER", "JOIN", "FULL"};
    static const char* const kEnds[] = {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "PIVOT"};
    const auto isJoin = [](const QString& w) {
        return std::any_of(std::begin(kJoins), std::end(kJoins),
                           [&](const char* k) { return IsWord(w, k); });
    };
    depth = 0;
    bool expectTable = true; // at the start of a FROM item
    bool inCondition = false;
    QString table;
    for (++i; i < words.size(); ++i) {
        const QString& w = words[i];
        if (w == u";")
            break;
        // Ending words count only outside parentheses, so nested joins in the form "(a INNER JOIN
        // b ON ...) INNER JOIN c" are read in full.
        if (depth == 0 && std::any_of(std::begin(kEnds), std::end(kEnds),
                                      [&](const char* k) { return IsWord(w, k); }))
            break;
        if (w == u"(") {
            // A subquery is a table without a name of its own.
            if (i + 1 < words.size() && IsWord(words[i + 1], "SELECT")) {
                int inner = 0;
                for (; i < words.size(); ++i) {
                    inner += words[i] == u"(" ? 1 : words[i] == u")" ? -1 : 0;
                    if (inner == 0)
                        break;
                }
                table.clear();
                expectTable = false;
                continue;
            }
            ++depth;
            continue;
        }
        if (w == u")") {
            --depth;
            continue;
        }
        // A comma or any join keyword starts a new FROM item and ends an ON condition, whose words
        // are otherwise skipped.
        if (w == u"," || isJoin(w)) {
            expectTable = true;
            inCondition = false;
            continue;
        }
        if (IsWord(w, "ON")) {
            inCondition = true;
            continue;
        }
        if (inCondition)
            continue;
        if (expectTable) {
            table = Unbracket(w);
            expectTable = false;
            if (table.compare(wanted, Qt::CaseInsensitive) == 0)
                return table;
            continue;
        }
        if (IsWord(w, "AS"))
            continue;
        // The alias after a table.
        if (!table.isEmpty() && Unbracket(w).compare(wanted, Qt::CaseInsensitive) == 0)
            return table;
        // Any word after an alias that did not match clears the table, so a later word cannot be
        // taken as that table's alias.
        table.clear();
    }
    return name;
}

// --- TfrmIView -----------------------------------------------------------------

namespace {

// Columns fitted to their contents are capped at this width, and only columns that have a field
// description get the cap.
constexpr int kMaxColumnWidth = 150;

QString Unbracketed(const QString& name) {
    const QString t = name.trimmed();
    if (t.size() >= 2 && t.startsWith(u'[') && t.endsWith(u']'))
        return t.mid(1, t.size() - 2);
    return t;
}

} // namespace

// The view's rows come from the data connection, while its SQL, its styles and the application's
// parameters come from the resources connection.
TfrmIView::TfrmIView(TConnection& resources, TConnection& data, int viewId, QWidget* parent)
    : QWidget(parent), ViewId(viewId), m_catalogue(resources), m_resources(&resources) {
    setObjectName(QStringLiteral("frmIView"));
    setWindowFlag(Qt::FramelessWindowHint);
    MarkAsWindow(this);

    qryExecView = new TViewQuery(data, this);
    qryExecView->setObjectName(QStringLiteral("qryExecView"));

    dbgItems = new TDBGridEx(this);
    dbgItems->setObjectName(QStringLiteral("dbgItems"));
    dbgItems->OptionsEx = oexPopupMenuColumns | oexShowGlobalMenu | oexSortColumns | oexExcelExport;
    dbgItems->SetQuery(qryExecView);
    // After the grid reloads, the first row is selected again, and the status position follows it.
    connect(dbgItems, &TDBGridEx::Reloaded, this, [this] { ShowFirstRow(); });
    ds = new QItemSelectionModel(qryExecView, this);
    ds->setObjectName(QStringLiteral("ds"));
    dbgItems->setSelectionModel(ds);
    dbgItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgItems->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgItems->setTabKeyNavigation(true);
    dbgItems->setWordWrap(false);
    // Every other row in the tooltip colours of the palette in use, so that
    // a dark palette keeps its text readable.
    dbgItems->SetAlternateColor(QPalette::ToolTipBase);
    // The viewport pointer is kept so that eventFilter can recognise its events without going
    // through the grid.
    m_gridViewport = dbgItems->viewport();
    m_gridViewport->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dbgItems);

    m_refilter = new QTimer(this);
    m_refilter->setSingleShot(true);
    m_refilter->setInterval(0);
    // The zero-delay timer runs after the events that are queued, so that filter changes made back
    // to back reopen the query once; it reopens only when the statement in force differs from the
    // one that was opened.
    connect(m_refilter, &QTimer::timeout, this, [this] {
        RunCommand([this] {
            if (qryExecView->Active() && qryExecView->EffectiveSQL() != qryExecView->OpenSQL())
                Reopen();
        });
    });
    connect(ds, &QItemSelectionModel::currentRowChanged, this, [this] { dsDataChange(); });

    FormCreate();
    FollowParent();
}

TfrmIView::~TfrmIView() = default;

void TfrmIView::FormCreate() {
    Language().ApplyToForm(this);
    Initialized = false;
    FieldInfos.clear();
}

// The first call reads and prepares the SQL, and every later call only activates. The raw SQL,
// aliases included, is kept for TableOfAlias, because the prepared text has lost them.
void TfrmIView::FormShow() {
    if (Initialized) {
        FormActivate();
        return;
    }
    Initialized = true;
    try {
        // A view the catalogue has no query for gives an empty SQL text, which FormActivate then
        // declines to open.
        const QString sql = m_catalogue.ViewQuery(ViewId).value_or(QString());
        m_viewSql = sql;
        qryExecView->SetSQL(PrepareViewQuery(sql, &FieldInfos));
    } catch (const ERuntimeError& e) {
        // On a preparation error the SQL is emptied, so that no activation tries to open a
        // half-prepared statement.
        FieldInfos.clear();
        qryExecView->SetSQL(QString());
        ShowError(e.message());
    }
}

void TfrmIView::FormActivate() {
    // A failure's error box hands the activation back to the window; that
    // activation must neither read again nor show the same box again.
    if (m_activating || qryExecView->SQL().isEmpty())
        return;
    // This flag tells the deferred first activation in showEvent that a host has already activated
    // the view.
    m_activated = true;
    const QScopedValueRollback<bool> guard(m_activating, true);
    m_refilter->stop();
    // Closing first makes every activation read the rows again.
    qryExecView->Close();
    try {
        {
            const TBusyCursor busy;
            qryExecView->Open();
        }
        ApplyColumns(true);
        ShowFirstRow();
        m_lastFailure.clear();
    } catch (const ERuntimeError& e) {
        qryExecView->Close();
        // No rows: the position of another window must not stay on show.
        dsDataChange();
        // The statement and the message together identify a failure: the same failure in a row is
        // shown once, and a success in between clears it so that it shows again.
        const QString failure = qryExecView->EffectiveSQL() + u'\n' + e.message();
        if (failure != m_lastFailure) {
            m_lastFailure = failure;
            ShowError(e.message());
        }
    }
}

void TfrmIView::FormClose() {
    m_refilter->stop();
    qryExecView->Close();
    FieldInfos.clear();
}

// The first column described with the field name "ID" (case-sensitive) gives its table, resolved
// through the view's aliases; a view without one gives an empty name.
QString TfrmIView::IdTableName() const {
    for (const TFieldInfo& info : FieldInfos)
        if (info.FieldName == u"ID")
            return TableOfAlias(m_viewSql, info.TableName);
    return {};
}

void TfrmIView::dbgItemsDblClick() {
    const QString table = IdTableName();
    if (table.isEmpty())
        return;
    const QModelIndex current = ds->currentIndex();
    // The ID is read from the current row, or from row -1 when there is no current index.
    const qint64 id =
        TQuery::ToInteger(qryExecView->Value(current.isValid() ? current.row() : -1, "ID"));
    IShell* shell = Shell();
    if (!shell)
        return;
    QObject* form = shell->OpenFormByTable(table, int(id));
    // A host form links the form it is given; there is none to link when no
    // form serves the table.
    if (form && OnOpenForm)
        OnOpenForm(this, form);
}

// The position is shown only when the view sits in an MDI child window and a shell exists.
void TfrmIView::dsDataChange() {
    if (!qobject_cast<TfrmMDIChild*>(parentWidget()))
        return;
    IShell* shell = Shell();
    if (!shell)
        return;
    try {
        const int count = qryExecView->Active() ? qryExecView->RecordCount() : 0;
        const QModelIndex current = ds->currentIndex();
        // The panel shows "3/40" for the third of 40 rows, and "0/40" or "0/0" when there is no
        // current row or no rows.
        const int recNo = count > 0 && current.isValid() ? current.row() + 1 : 0;
        shell->SetStatusPanel(1, QString::number(recNo) + u'/' + QString::number(count));
    } catch (const ERuntimeError&) {
        // The count failed with the rows already read: the position stays unshown.
    }
}

const QString& TfrmIView::Filter() const {
    return qryExecView->Filter();
}

bool TfrmIView::Filtered() const {
    return qryExecView->Filtered();
}

void TfrmIView::SetFilter(const QString& jetCondition) {
    const QString previous = qryExecView->Filter();
    qryExecView->SetFilter(jetCondition);
    // A filter set while filtering is off changes no rows; it is taken when filtering is switched
    // on.
    if (!qryExecView->Filtered())
        return;
    try {
        Refilter(true);
    } catch (const ERuntimeError&) {
        // The previous filter is restored before the rethrow, so the query's filter still matches
        // the rows on show.
        qryExecView->SetFilter(previous);
        throw;
    }
}

void TfrmIView::SetFiltered(bool filtered) {
    if (filtered == qryExecView->Filtered())
        return;
    qryExecView->SetFiltered(filtered);
    try {
        // A host form switches the filter off right before it sets the next
        // one: all rows are read only when no filter follows at once.
        Refilter(filtered);
    } catch (const ERuntimeError&) {
        // The flag is switched back on failure, so Filtered() still describes the rows that were
        // read.
        qryExecView->SetFiltered(!filtered);
        throw;
    }
}

// now reopens at once; otherwise the reopen waits on the zero-delay timer. When no filter applies
// and the opened statement already has none, a pending reopen is cancelled instead.
void TfrmIView::Refilter(bool now) {
    if (!qryExecView->Active())
        return; // taken at the next open
    const bool applies = qryExecView->Filtered() && !qryExecView->Filter().trimmed().isEmpty();
    if (!applies && qryExecView->EffectiveSQL() == qryExecView->OpenSQL()) {
        m_refilter->stop();
        return;
    }
    if (!now) {
        m_refilter->start();
        return;
    }
    Reopen();
    m_refilter->stop();
}

void TfrmIView::Reopen() {
    // The widths are read before the reopen, so that the user's widths survive it when the columns
    // are not fitted again.
    QList<int> widths;
    for (int i = 0; i < qryExecView->columnCount(); ++i)
        widths.append(dbgItems->columnWidth(i));
    {
        const TBusyCursor busy;
        qryExecView->Open();
    }
    // Columns fitted while there were no rows fit the first rows that come.
    ApplyColumns(!m_fittedToRows && qryExecView->rowCount() > 0, widths);
    ShowFirstRow();
}

// A reopen that is still pending is done now, so a caller gets the count of the rows the filter
// will give.
void TfrmIView::RunPendingRefilter() {
    if (!m_refilter->isActive())
        return;
    m_refilter->stop();
    if (qryExecView->Active() && qryExecView->EffectiveSQL() != qryExecView->OpenSQL())
        Reopen();
}

int TfrmIView::RecordCount() {
    RunPendingRefilter();
    return qryExecView->RecordCount();
}

void TfrmIView::ApplyColumns(bool activation, const QList<int>& widths) {
    const int columns = qryExecView->columnCount();
    // Columns beyond the described ones keep the engine's captions and stay visible.
    const int described = std::min<int>(columns, int(FieldInfos.size()));
    QHash<QString, QList<TColumnInfo>> tables;
    for (int i = 0; i < described; ++i) {
        const TFieldInfo& info = FieldInfos[i];
        // The ID column is hidden but kept, because double-clicking reads it to open the row's
        // form.
        dbgItems->setColumnHidden(i, info.FieldName == u"ID");
        qryExecView->setHeaderData(i, Qt::Horizontal, info.Caption);
    }
    if (activation) {
        for (int i = 0; i < columns; ++i) {
            // The column's type: from the declared type of the table column
            // it names, else from what the engine reports for the result
            // column (so a boolean shows as a check box either way).
            TColumnDataType type = TColumnDataType::Other;
            const QString table =
                i < described ? Unbracketed(TableOfAlias(m_viewSql, FieldInfos[i].TableName))
                              : QString();
            if (!table.isEmpty()) {
                if (!tables.contains(table)) {
                    try {
                        // Each table's columns are fetched once per call, and a failed fetch is
                        // stored as an empty list, so its columns fall back to the engine's type
                        // without a second try.
                        tables.insert(table, qryExecView->Connection().GetColumns(table));
                    } catch (const ERuntimeError&) {
                        tables.insert(table, {});
                    }
                }
                const QString field = Unbracketed(FieldInfos[i].FieldName);
                for (const TColumnInfo& column : tables.value(table))
                    if (column.Name.compare(field, Qt::CaseInsensitive) == 0)
                        type = ClassifyDeclaredType(column.DeclaredType);
            }
            if (type == TColumnDataType::Other)
                type = qryExecView->ColumnDataType(i);
            qryExecView->SetDisplayType(i, type);
            qryExecView->SetColumnStyle(
                i, type == TColumnDataType::Boolean ? TViewQuery::TColumnStyle::CheckBox
                   : type == TColumnDataType::Blob  ? TViewQuery::TColumnStyle::Image
                                                    : TViewQuery::TColumnStyle::Default);
        }
    }
    if (activation)
        ApplyColumnStyles();
    for (int i = 0; i < columns; ++i) {
        if (dbgItems->isColumnHidden(i))
            continue;
        // Outside an activation, a saved width is put back only when it is positive; columns past
        // the saved list keep their current width.
        if (!activation) {
            if (i < widths.size() && widths[i] > 0)
                dbgItems->setColumnWidth(i, widths[i]);
            continue;
        }
        // The flag records whether the fit saw rows, and Reopen reads it to decide whether to fit
        // again later; it is set only when at least one column is visible.
        m_fittedToRows = qryExecView->rowCount() > 0;
        dbgItems->resizeColumnToContents(i);
        // Only described columns are capped: a column 230 pixels wide after the fit is cut to 150.
        if (i < described && dbgItems->columnWidth(i) > kMaxColumnWidth)
            dbgItems->setColumnWidth(i, kMaxColumnWidth);
    }
}

void TfrmIView::ApplyColumnStyles() {
    const int columns = qryExecView->columnCount();
    // The styles that follow the column types come first, and the parameter's entries override
    // them below.
    for (int i = 0; i < columns; ++i) {
        const TViewQuery::TColumnStyle style = qryExecView->ColumnStyle(i);
        dbgItems->SetColumnStyle(
            i, style == TViewQuery::TColumnStyle::CheckBox ? TDBColumnStyle::csCheckBox
               : style == TViewQuery::TColumnStyle::Image  ? TDBColumnStyle::csImage
                                                           : TDBColumnStyle::csNone);
    }
    // Styles the application gives the view's columns, by caption or column
    // name: "Caption=Style; ..." (see ParseColumnStyle).
    QString styles;
    try {
        styles = TdmApplication(*m_resources)
                     .GetParam(psWindows, QStringLiteral("ViewColumnStyles%1").arg(ViewId), {});
    } catch (const ERuntimeError&) {
        // No styles readable: the columns keep those of their types.
    }
    // For ViewId 12 the parameter is "ViewColumnStyles12"; entries are split at semicolons, and
    // empty entries are skipped.
    for (const QString& entry : styles.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype equals = entry.indexOf(u'=');
        // An entry without "=", or with no name before it, is ignored.
        if (equals <= 0)
            continue;
        const QString name = entry.left(equals).trimmed();
        for (int i = 0; i < columns; ++i) {
            const QString caption = qryExecView->headerData(i, Qt::Horizontal).toString();
            if (caption.compare(name, Qt::CaseInsensitive) != 0 &&
                qryExecView->FieldName(i).compare(name, Qt::CaseInsensitive) != 0)
                continue;
            TDBColumnEx settings = dbgItems->Column(i);
            // Only the first column whose caption or field name matches takes the entry, and only
            // when ParseColumnStyle accepts it; an entry it rejects leaves that column unchanged.
            if (ParseColumnStyle(entry.mid(equals + 1), settings)) {
                dbgItems->SetLevelBar(i, settings.MinValue, settings.MaxValue,
                                      settings.LevelBarColor);
                dbgItems->SetColumnStyle(i, settings.Style);
            }
            break;
        }
    }
    // Row heights are recomputed once, after all the styles of this pass have been set.
    dbgItems->UpdateRowHeights();
}

void TfrmIView::ShowFirstRow() {
    // Selecting row 0 emits currentRowChanged, which updates the position; with no rows nothing is
    // emitted, so the position is updated directly.
    if (qryExecView->rowCount() > 0)
        ds->setCurrentIndex(qryExecView->index(0, 0),
                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        dsDataChange();
}

// The view fills its parent and follows its resizes; the filter moves from the old parent to the
// new one, so only the current parent is watched.
void TfrmIView::FollowParent() {
    if (m_followed)
        m_followed->removeEventFilter(this);
    m_followed = parentWidget();
    if (m_followed) {
        m_followed->installEventFilter(this);
        setGeometry(m_followed->rect());
    }
}

void TfrmIView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shows that come from the window system, such as restoring a minimised window, neither
    // prepare nor activate the view again.
    if (event->spontaneous())
        return;
    // first is read before FormShow sets Initialized, so the deferred activation is queued only on
    // the first show.
    const bool first = !Initialized;
    FormShow();
    // The window that holds the content activates it; a content nobody
    // activates reads its rows once it is on screen.
    if (first)
        QTimer::singleShot(0, this, [this] {
            if (!m_activated)
                FormActivate();
        });
}

void TfrmIView::closeEvent(QCloseEvent* event) {
    FormClose();
    QWidget::closeEvent(event);
}

bool TfrmIView::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange)
        FollowParent();
    return QWidget::event(event);
}

bool TfrmIView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_followed && event->type() == QEvent::Resize)
        setGeometry(m_followed->rect());
    // Compared with the viewport kept aside: the grid itself may be in its
    // destruction when its viewport's last events arrive.
    if (watched == m_gridViewport && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Left double-clicks on the rows are consumed here, so the grid does not act on them
        // itself.
        RunCommand([this] { dbgItemsDblClick(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
