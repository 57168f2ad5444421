/*
 * Extends a table view over a TViewQuery with per-column menus (sort, column chooser, filter
 * conditions, checklists of values), a global menu on the corner button, column styles, in-cell
 * check box and date editing, and a find bar. Menu actions change the TDBColumnEx entries in
 * m_columns. ApplySort or ApplyFilters then turn those entries into the query's order or SQL and
 * call ReloadWithSql, which carries captions, widths and hidden states across the model reset. The
 * statement without filters is kept in m_unfilteredSql from the first filter on, and is put back
 * when filtering stops or the grid is destroyed. Column layout is read from an INI file at the
 * first paint that has columns and, with oexSettingsAuto, written back on destruction.
 */
#include "UDBGridEx.h"

#include "UCommand.h"
#include "UControlField.h"
#include "UDatabase.h"
#include "UDialogs.h"
#include "UDisplayText.h"
#include "UExceptions.h"
#include "UGridDelegate.h"
#include "UGridFindBar.h"
#include "UGridTitles.h"
#include "UImages.h"
#include "ULang.h"
#include "UToolkit.h"
#include "UViewQuery.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>

namespace {

// One exporter shared by every grid, empty until SetGridExporter fills it; BuildGlobalMenu offers
// the export entries only when it is set.
TGridExporter& GridExporter() {
    static TGridExporter exporter;
    return exporter;
}

// The pictures of the menus, by their number.
QIcon MenuImage(int index) {
    // Index 0 is columns, 1 export, 2 filter, 3 clear filter, 4 ascending and 5 descending,
    // matching the numbers passed by the menu builders.
    static const TImage images[] = {TImage::GridColumns,       TImage::GridExport,
                                    TImage::GridFilter,        TImage::GridClearFilter,
                                    TImage::GridSortAscending, TImage::GridSortDescending};
    // Any other index, such as the -1 of owner-added global entries, gets no icon.
    if (index < 0 || index >= int(std::size(images)))
        return {};
    return BuiltInIcon(images[index]);
}

// Strips trailing blanks and semicolons so the statement can be nested as a subquery; "SELECT a
// FROM t ;\n" becomes "SELECT a FROM t".
QString WithoutEnd(const QString& sql) {
    qsizetype end = sql.size();
    while (end > 0 && (sql[end - 1].isSpace() || sql[end - 1] == u';'))
        --end;
    return sql.left(end);
}

} // namespace

// Creates the menus, the TGridTitles header and the cell delegate, then wires header clicks and
// context menus to sorting and the column menu.
TDBGridEx::TDBGridEx(QWidget* parent) : QTableView(parent) {
    ColumnMenu = new QMenu(this);
    GlobalMenu = new QMenu(this);
    setHorizontalHeader(new TGridTitles(this));
    m_delegate = new TGridCellDelegate(this);
    setItemDelegate(m_delegate);
    // Typing does not start an editor: the grid decides per column style.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Stored before UpdateRowHeights can change the default, so rows can return to this height
    // when no tall column remains.
    m_normalRowHeight = verticalHeader()->defaultSectionSize();
    QHeaderView* titles = horizontalHeader();
    titles->setSectionsClickable(true);
    titles->setContextMenuPolicy(Qt::CustomContextMenu);
    titles->viewport()->installEventFilter(this);
    // A click on a title sorts only when oexSortColumns is set; a press on the title's menu button
    // never reaches here, since eventFilter consumes it.
    connect(titles, &QHeaderView::sectionClicked, this, [this](int column) {
        if (OptionsEx & oexSortColumns)
            ToggleSort(column);
    });
    connect(titles, &QHeaderView::customContextMenuRequested, this, [this](const QPoint& at) {
        // -1 past the last title, and then no menu opens.
        const int column = horizontalHeader()->logicalIndexAt(at);
        if ((OptionsEx & oexPopupMenuColumns) && column >= 0)
            ShowColumnMenu(column, horizontalHeader()->viewport()->mapTo(this, at));
    });
    // The corner title (above the row indicators) opens the global menu.
    if (auto* corner = findChild<QAbstractButton*>())
        corner->installEventFilter(this);
    m_findBar = new TGridFindBar(this);
}

// Settings are saved only once they have been loaded, so a grid destroyed before its first paint
// does not overwrite the stored layout with defaults.
TDBGridEx::~TDBGridEx() {
    if ((OptionsEx & oexSettingsAuto) && m_settingsLoaded)
        SaveColumnSettings();
    // The query goes back to its unfiltered text.
    if (m_filtered && m_query && !m_unfilteredSql.isEmpty()) {
        // Read before the text changes; the query is reopened only when it was open at that point.
        const bool active = m_query->Active();
        m_query->SetSQL(m_unfilteredSql);
        try {
            if (active)
                m_query->Open();
        } catch (const ERuntimeError&) {
            // The rows of a grid that goes are not shown any more.
        }
    }
}

// The query is also the view's model. Every model reset recomputes row heights, since the column
// types that make rows tall may have changed.
void TDBGridEx::SetQuery(TViewQuery* query) {
    m_query = query;
    setModel(query);
    if (query)
        connect(query, &QAbstractItemModel::modelReset, this, [this] { UpdateRowHeights(); });
}

// The key is also the fallback, so a missing entry shows its key.
QString TDBGridEx::Text(const char* key) const {
    return Language().SectionText(QStringLiteral("TDBGridEx"), QLatin1String(key),
                                  QLatin1String(key));
}

// Grows m_columns on demand with default entries: Column(3) on an empty list appends four. Readers
// that must not grow it, such as ColumnStyle and CanEditCell, check the size instead.
TDBColumnEx& TDBGridEx::Column(int column) {
    while (m_columns.size() <= column)
        m_columns.append(TDBColumnEx());
    return m_columns[column];
}

// Zero without a query, which makes every range check on a column fail.
int TDBGridEx::ColumnCount() const {
    return m_query ? m_query->columnCount() : 0;
}

// --- Sorting -----------------------------------------------------------------

void TDBGridEx::ToggleSort(int column) {
    if (column < 0 || column >= ColumnCount())
        return;
    // No order or ascending becomes ascending's opposite: descending turns into ascending,
    // anything else into descending.
    TDBColumnEx& c = Column(column);
    c.SortOrder = c.SortOrder == TColumnSortOrder::csoAsc ? TColumnSortOrder::csoDesc
                                                          : TColumnSortOrder::csoAsc;
    ApplySort(column);
}

void TDBGridEx::ApplySort(int column) {
    // Column indexes outside the query's columns are ignored.
    if (!m_query || column < 0 || column >= ColumnCount())
        return;
    const TColumnSortOrder order = Column(column).SortOrder;
    // One sort key at a time.
    for (int i = 0; i < m_columns.size(); ++i)
        if (i != column)
            m_columns[i].SortOrder = TColumnSortOrder::csoNone;
    m_sortedColumn = column;
    // The query's previous order is kept so that a reload the engine refuses leaves the rows
    // ordered as they were shown.
    const int previousColumn = m_query->OrderColumn();
    const bool previousDescending = m_query->OrderDescending();
    m_query->SetOrder(column, order == TColumnSortOrder::csoDesc);
    try {
        // A closed query only records the order; it takes effect when the query is read.
        if (m_query->Active())
            ReloadWithSql(m_query->SQL());
    } catch (const ERuntimeError& e) {
        m_query->SetOrder(previousColumn, previousDescending);
        ShowError(e.message());
    }
    // csoNone hides the arrow; otherwise it points by the column's order.
    horizontalHeader()->setSortIndicatorShown(order != TColumnSortOrder::csoNone);
    horizontalHeader()->setSortIndicator(
        column, order == TColumnSortOrder::csoDesc ? Qt::DescendingOrder : Qt::AscendingOrder);
    viewport()->update();
}

// --- Reading again -------------------------------------------------------------

void TDBGridEx::ReloadWithSql(const QString& sql) {
    // Nothing happens without a query. An exception from Reload passes to the caller; the busy
    // cursor ends with the scope and Reloaded is not emitted.
    if (!m_query)
        return;
    // A date being typed goes to its cell before the rows are read again.
    CommitOpenEditor();
    const TBusyCursor busy;
    // What a reset of the rows would lose: captions, widths and visibility.
    struct TKept {
        QVariant Caption;
        int Width;
        bool Hidden;
    };
    QList<TKept> kept;
    for (int i = 0; i < ColumnCount(); ++i)
        kept.append({m_query->headerData(i, Qt::Horizontal), columnWidth(i), isColumnHidden(i)});
    m_query->Reload(sql);
    // Only the leading columns present both before and after are restored when the statement's
    // column count changes.
    for (int i = 0; i < std::min<int>(int(kept.size()), ColumnCount()); ++i) {
        m_query->setHeaderData(i, Qt::Horizontal, kept[i].Caption);
        setColumnHidden(i, kept[i].Hidden);
        // A width of zero (a hidden column) is not applied, so the view's own width stays.
        if (kept[i].Width > 0)
            setColumnWidth(i, kept[i].Width);
    }
    emit Reloaded();
}

// --- Filters -----------------------------------------------------------------

TFilterKind TDBGridEx::ColumnFilterKind(int column) const {
    // Out of range, or without a query, the kind is Other, for which the column menu shows no
    // filter entries.
    if (!m_query || column < 0 || column >= ColumnCount())
        return TFilterKind::Other;
    return FilterKindOf(m_query->DisplayType(column));
}

// Turning the filter on applies the stored per-column filters. Turning it off reloads the
// unfiltered statement but keeps those settings, so turning it on again brings them back.
void TDBGridEx::SetFiltered(bool filtered) {
    if (filtered == m_filtered)
        return;
    m_filtered = filtered;
    if (filtered) {
        ApplyFilters();
        return;
    }
    try {
        if (!m_unfilteredSql.isEmpty())
            ReloadWithSql(m_unfilteredSql);
    } catch (const ERuntimeError& e) {
        // If the unfiltered statement is refused, the grid still counts as filtered, matching the
        // rows it shows.
        m_filtered = true;
        ShowError(e.message());
    }
    horizontalHeader()->viewport()->update();
}

// Builds one condition from every column's filter and reloads the unfiltered statement with it
// inserted. It returns false, after showing the engine's message, when there is no query or the
// engine refuses the statement.
bool TDBGridEx::ApplyFilters() {
    if (!m_query)
        return false;
    QStringList parts;
    for (int i = 0; i < std::min<int>(int(m_columns.size()), ColumnCount()); ++i) {
        const TDBColumnEx& c = m_columns[i];
        // Condition text takes precedence over checked values; a column's checklist counts only
        // while it has no condition text.
        if (!c.FilterText.isEmpty())
            parts.append(u'(' + c.FilterText + u')');
        else if (!c.CheckedValues.isEmpty())
            parts.append(CheckedValuesCondition(ColumnFilterKind(i), m_query->FieldName(i),
                                                c.CheckedValues));
    }
    const QString condition = parts.join(QStringLiteral(" and "));
    // Captured only at the change from unfiltered, so each later change builds on the original
    // statement instead of nesting conditions.
    if (!m_filtered)
        m_unfilteredSql = m_query->SQL();
    // With no condition left, the grid is unfiltered and the original statement is read again.
    m_filtered = !condition.isEmpty();
    try {
        if (!condition.isEmpty())
            ReloadWithSql(InsertFilterCondition(m_unfilteredSql, condition));
        else if (!m_unfilteredSql.isEmpty())
            ReloadWithSql(m_unfilteredSql);
    } catch (const ERuntimeError& e) {
        ShowError(e.message());
        return false;
    }
    horizontalHeader()->viewport()->update();
    viewport()->update();
    return true;
}

// Runs change on the column settings, then applies the filters. When applying fails, the columns,
// the filtered flag and the unfiltered statement return to their snapshot, so the settings match
// the rows still shown.
void TDBGridEx::ChangeFilter(const std::function<void()>& change) {
    const QList<TDBColumnEx> columns = m_columns;
    const bool filtered = m_filtered;
    const QString unfiltered = m_unfilteredSql;
    change();
    if (ApplyFilters())
        return;
    // Refused by the engine: the settings go back with the rows.
    m_columns = columns;
    m_filtered = filtered;
    m_unfilteredSql = unfiltered;
}

// Acts on m_menuColumn, which BuildColumnMenu sets, so it must only run from that menu's entries.
// Separators and indexes outside the kind's conditions are ignored.
void TDBGridEx::ChooseFilterCondition(int index) {
    const int column = m_menuColumn;
    const TFilterKind kind = ColumnFilterKind(column);
    if (!m_query || index < 0 || index >= FilterConditionCount(kind) ||
        FilterIsSeparator(kind, index))
        return;
    TDBColumnEx& c = Column(column);
    QString value = c.FilterValue;
    if (FilterAsksValue(kind, index)) {
        // The prompt key is the condition's menu key: condition 3 of a text column reads
        // "sTextFilter[3]".
        const char* list = kind == TFilterKind::Text     ? "sTextFilter[%1]"
                           : kind == TFilterKind::Number ? "sNumFilter[%1]"
                                                         : "sDateFilter[%1]";
        const std::optional<QString> typed = Dialogs().InputBox(
            Text("sFilter"), Text(QString::fromLatin1(list).arg(index).toLatin1().constData()),
            c.FilterValue);
        // Cancel changes nothing.
        if (!typed)
            return;
        c.FilterValue = *typed;
        // An empty answer is stored as the column's value but leaves the filter unchanged.
        if (typed->isEmpty())
            return;
        value = *typed;
    } else if (kind == TFilterKind::Date && index >= 7) {
        value = FilterComputedValue(kind, index, QDate::currentDate());
        c.FilterValue = value;
    }
    QString fragment;
    try {
        fragment = FilterFragment(kind, m_query->FieldName(column), index, value);
    } catch (const ERuntimeError& e) {
        ShowError(e.message()); // refused before any SQL runs
        return;
    }
    // The lambda runs at once inside ChangeFilter, so capturing by reference is enough. Clearing
    // the checked values makes the condition replace the checklist.
    ChangeFilter([&] {
        TDBColumnEx& changed = Column(column);
        changed.FilterText = fragment;
        changed.FilterIndex = index;
        changed.CheckedValues.clear();
    });
}

// Checks a value that is unchecked and unchecks one that is checked, for the column of the open
// menu.
void TDBGridEx::ToggleFilterValue(const QString& value) {
    const int column = m_menuColumn;
    ChangeFilter([&] {
        QStringList& values = Column(column).CheckedValues;
        if (!values.removeOne(value))
            values.append(value);
    });
}

// FilterIndex -1 leaves no condition checked in the menu.
void TDBGridEx::ClearColumnFilter() {
    const int column = m_menuColumn;
    ChangeFilter([&] {
        TDBColumnEx& c = Column(column);
        c.FilterText.clear();
        c.FilterValue.clear();
        c.FilterIndex = -1;
        c.CheckedValues.clear();
    });
}

QVariantList TDBGridEx::DistinctRawValues(int column) const {
    if (!m_query || column < 0 || column >= ColumnCount())
        return {};
    // All the values of the column but null, filtered or not, from the
    // unfiltered statement; never more than the list can show. The engine
    // stops at the first values past that limit and sorts only those it
    // keeps; the statement's own order is left out, as it changes nothing.
    const QString source =
        TViewQuery::Unordered(m_unfilteredSql.isEmpty() ? m_query->SQL() : m_unfilteredSql);
    // Bracketed so field names with spaces or reserved words stay one identifier.
    const QString field = u'[' + m_query->FieldName(column) + u']';
    const QString sql = QStringLiteral("SELECT * FROM (SELECT DISTINCT TOP %1 ").arg(kMaxListed) +
                        field + QStringLiteral(" FROM (") + WithoutEnd(source) +
                        QStringLiteral("\r\n) WHERE ") + field +
                        QStringLiteral(" IS NOT NULL) ORDER BY 1 ASC");
    QVariantList values;
    try {
        for (const QVariantList& row : m_query->ReadRows(sql, kMaxListed))
            values.append(row.value(0));
    } catch (const ERuntimeError&) {
        return {}; // no list: the menu shows no values
    }
    // A list that reaches the limit may be cut off, so none is shown rather than an incomplete
    // one.
    if (values.size() >= kMaxListed)
        return {};
    return values;
}

namespace {

// The values of a list as the menu shows them: trailing blanks dropped.
QStringList ListedTexts(const QVariantList& raw) {
    // Only trailing blanks go: "Paris   " becomes "Paris". These texts are what CheckedValues
    // stores and compares.
    QStringList texts;
    for (const QVariant& value : raw) {
        QString text = value.toString();
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        texts.append(text);
    }
    return texts;
}

} // namespace

QStringList TDBGridEx::DistinctValues(int column) const {
    return ListedTexts(DistinctRawValues(column));
}

void TDBGridEx::FillValueList(QMenu* menu, int column) {
    // The busy cursor lasts only while the values are read, not while the menu is built.
    const QVariantList raw = [&] {
        const TBusyCursor busy;
        return DistinctRawValues(column);
    }();
    const QStringList values = ListedTexts(raw);
    const TFilterKind kind = ColumnFilterKind(column);
    const bool currency = m_query->DisplayType(column) == TColumnDataType::Currency;
    // Dates are grouped by their first ten displayed characters, other values by their first
    // character in upper case.
    const int groupLength = kind == TFilterKind::Date ? 10 : 1;
    // Fewer than 27 values are listed flat in the menu. With more, a new submenu starts each time
    // the prefix changes in the engine's ascending order, so "Apple", "avocado" and "Banana" make
    // an A group of two and a B group of one.
    const bool grouped = values.size() >= 27;
    QMenu* group = nullptr;
    QString prefix;
    int groups = 0;
    for (int i = 0; i < values.size(); ++i) {
        const QString shown =
            DisplayText(raw[i], currency ? TDisplayKind::Currency : TDisplayKind::Auto);
        QMenu* target = menu;
        if (grouped) {
            const QString first = shown.left(groupLength).toUpper();
            if (!group || first != prefix) {
                // A whole 26th group is listed; a 27th is not.
                if (++groups > kMaxGroups)
                    break;
                prefix = first;
                group = menu->addMenu(first);
            }
            target = group;
        }
        // The caption falls back to the trimmed text when the displayed form is empty. The
        // action's data and check state use the trimmed text, as ToggleFilterValue does.
        QAction* entry = target->addAction(shown.isEmpty() ? values[i] : shown);
        entry->setCheckable(true);
        entry->setData(values[i]);
        entry->setChecked(Column(column).CheckedValues.contains(values[i]));
        const QString value = values[i];
        connect(entry, &QAction::triggered, this, [this, value] { ToggleFilterValue(value); });
    }
}

// --- Menus -------------------------------------------------------------------

void TDBGridEx::FillColumnChooser(QMenu* menu) {
    // Columns with an empty caption are left out of the chooser and of the visible count, so they
    // cannot be shown or hidden from here.
    menu->clear();
    if (!m_query)
        return;
    int visible = 0;
    for (int i = 0; i < ColumnCount(); ++i)
        if (!m_query->headerData(i, Qt::Horizontal).toString().isEmpty() && !isColumnHidden(i))
            ++visible;
    for (int i = 0; i < ColumnCount(); ++i) {
        const QString title = m_query->headerData(i, Qt::Horizontal).toString();
        if (title.isEmpty())
            continue;
        QAction* entry = menu->addAction(title);
        entry->setCheckable(true);
        entry->setChecked(!isColumnHidden(i));
        // The last visible column cannot be hidden.
        entry->setEnabled(isColumnHidden(i) || visible > 1);
        // i is captured by value, so each entry acts on its own column.
        connect(entry, &QAction::triggered, this,
                [this, i](bool checked) { SetColumnVisible(i, checked); });
    }
}

// Does nothing for an index out of range or a column already in the requested state.
void TDBGridEx::SetColumnVisible(int column, bool visible) {
    if (column < 0 || column >= ColumnCount() || visible == !isColumnHidden(column))
        return;
    TDBColumnEx& c = Column(column);
    if (!visible) {
        // Read before hiding, because a hidden column reports a width of 0.
        c.SavedWidth = columnWidth(column);
        setColumnHidden(column, true);
        // A hidden image or memo column no longer makes rows tall.
        UpdateRowHeights();
        return;
    }
    setColumnHidden(column, false);
    UpdateRowHeights();
    if (c.SavedWidth > 0)
        setColumnWidth(column, c.SavedWidth);
    // A width still below the header's minimum, for example one never saved, is replaced by
    // kMinWidth.
    if (columnWidth(column) < horizontalHeader()->minimumSectionSize())
        setColumnWidth(column, kMinWidth);
}

// Rebuilds the menu on each opening and records the column in m_menuColumn for the filter actions.
// It offers sorting and the column chooser, then entries that depend on the column's filter kind.
void TDBGridEx::BuildColumnMenu(int column) {
    ColumnMenu->clear();
    m_menuColumn = column;
    // Sets the order outright, unlike a title click, which flips it.
    ColumnMenu->addAction(MenuImage(4), Text("sAscSort"), this, [this, column] {
        Column(column).SortOrder = TColumnSortOrder::csoAsc;
        ApplySort(column);
    });
    ColumnMenu->addAction(MenuImage(5), Text("sDescSort"), this, [this, column] {
        Column(column).SortOrder = TColumnSortOrder::csoDesc;
        ApplySort(column);
    });
    FillColumnChooser(ColumnMenu->addMenu(MenuImage(0), Text("sColumns")));
    const TFilterKind kind = ColumnFilterKind(column);
    // Read before the entries are added, for the enabled state of Clear filter.
    const bool hasFilter = Column(column).HasFilter();
    // Columns of kind Other get only the sort and column entries.
    if (kind == TFilterKind::Other)
        return;
    if (kind == TFilterKind::Boolean) {
        ColumnMenu
            ->addAction(MenuImage(3), Text("sClearFilter"), this, [this] { ClearColumnFilter(); })
            ->setEnabled(hasFilter);
        ColumnMenu->addSeparator();
        const struct {
            const char* key;
            const char* value;
        } entries[] = {{"sChecked", "-1"}, {"sUnChecked", "0"}};
        for (const auto& e : entries) {
            const QString value = QLatin1String(e.value);
            QAction* entry = ColumnMenu->addAction(Text(e.key), this,
                                                   [this, value] { ToggleFilterValue(value); });
            entry->setCheckable(true);
            entry->setChecked(Column(column).CheckedValues.contains(value));
        }
        return;
    }
    QMenu* conditions = ColumnMenu->addMenu(MenuImage(2), Text("sFilter"));
    const char* list = kind == TFilterKind::Text     ? "sTextFilter[%1]"
                       : kind == TFilterKind::Number ? "sNumFilter[%1]"
                                                     : "sDateFilter[%1]";
    for (int i = 0; i < FilterConditionCount(kind); ++i) {
        if (FilterIsSeparator(kind, i)) {
            conditions->addSeparator();
            continue;
        }
        QAction* entry =
            conditions->addAction(Text(QString::fromLatin1(list).arg(i).toLatin1().constData()),
                                  this, [this, i] { ChooseFilterCondition(i); });
        entry->setCheckable(true);
        // The condition last chosen for the column shows as checked.
        entry->setChecked(Column(column).FilterIndex == i);
    }
    ColumnMenu->addAction(MenuImage(3), Text("sClearFilter"), this, [this] { ClearColumnFilter(); })
        ->setEnabled(hasFilter);
    ColumnMenu->addSeparator();
    // The value checklist comes last, after the conditions.
    FillValueList(ColumnMenu, column);
}

void TDBGridEx::ShowColumnMenu(int column, const QPoint& at) {
    BuildColumnMenu(column);
    ColumnMenu->popup(mapToGlobal(at));
}

// Rebuilds the global menu: column chooser, filter on or off, the export entries, then any entries
// the owner adds.
void TDBGridEx::BuildGlobalMenu() {
    GlobalMenu->clear();
    // Offers an entry to the owner, who may change or cancel it.
    const auto offer = [this](int image, QString caption,
                              std::function<void()> onClick) -> QAction* {
        bool cancel = false;
        if (OnAddGlobalMenuItem)
            OnAddGlobalMenuItem(this, objectName(), image, caption, onClick, cancel);
        if (cancel || caption.isEmpty())
            return nullptr;
        QAction* entry = GlobalMenu->addAction(MenuImage(image), caption);
        entry->setEnabled(bool(onClick));
        if (onClick)
            connect(entry, &QAction::triggered, this, [onClick] { onClick(); });
        return entry;
    };
    if (QAction* columns = offer(0, Text("sColumns"), nullptr)) {
        auto* chooser = new QMenu(GlobalMenu);
        FillColumnChooser(chooser);
        columns->setMenu(chooser);
        // Enabled despite having no action, so its submenu can open.
        columns->setEnabled(true);
    }
    if (QAction* filter = offer(2, Text("sFilter"), [this] { SetFiltered(!m_filtered); })) {
        filter->setCheckable(true);
        filter->setChecked(m_filtered);
    }
    // Export entries appear only with oexExcelExport and an exporter set; each runs the exporter
    // through RunCommand.
    if ((OptionsEx & oexExcelExport) && GridExporter()) {
        const auto exportTo = [this](TGridExportFormat format) {
            return
                [this, format] { RunCommand([this, format] { GridExporter()(*this, format); }); };
        };
        offer(1, Text("sExcelExport"), exportTo(TGridExportFormat::ExcelWebArchive));
        offer(1, Text("sExcelExportXlsx"), exportTo(TGridExportFormat::Xlsx));
        offer(1, Text("sCsvExport"), exportTo(TGridExportFormat::Csv));
    }
    // The owner is then offered blank entries (image -1, no caption). Each one it fills adds an
    // entry, and the loop ends at the first it leaves empty or cancels.
    if (OnAddGlobalMenuItem)
        while (offer(-1, QString(), nullptr)) {
        }
}

void TDBGridEx::ShowGlobalMenu(const QPoint& at) {
    BuildGlobalMenu();
    GlobalMenu->popup(mapToGlobal(at));
}

bool TDBGridEx::eventFilter(QObject* watched, QEvent* event) {
    QHeaderView* titles = horizontalHeader();
    if (watched == titles->viewport() && event->type() == QEvent::MouseButtonPress &&
        (OptionsEx & oexPopupMenuColumns)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const int x = mouse->position().toPoint().x();
        const int column = titles->logicalIndexAt(x);
        // Only a left press on the title's menu button opens the menu. Consuming the press keeps
        // the header from treating it as a click, so the column is not sorted as well.
        if (column >= 0 && mouse->button() == Qt::LeftButton) {
            // The menu button at the right of the title.
            if (static_cast<TGridTitles*>(titles)->OnMenuButton(column, x)) {
                ShowColumnMenu(column,
                               titles->viewport()->mapTo(this, mouse->position().toPoint()));
                return true;
            }
        }
    } else if (qobject_cast<QAbstractButton*>(watched) && event->type() == QEvent::Paint) {
        // The corner draws itself first, then the mark of the global menu.
        watched->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, event);
        watched->installEventFilter(this);
        PaintCornerMark(static_cast<QWidget*>(watched));
        return true;
    } else if (qobject_cast<QAbstractButton*>(watched) &&
               event->type() == QEvent::MouseButtonRelease && (OptionsEx & oexShowGlobalMenu)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        ShowGlobalMenu(static_cast<QWidget*>(watched)->mapTo(this, mouse->position().toPoint()));
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

// --- Stored column settings ------------------------------------------------------

void TDBGridEx::SetSettingsLocation(const QString& file, const QString& application) {
    m_settingsFile = file;
    m_application = application;
}

// Writes the columns in visual order under "Software/<application>/<objectName>/Columns", one
// group per column named with three digits, visual 7 giving "Columns007". It stores field name,
// caption, width and visibility, so loading can match columns by field name.
void TDBGridEx::SaveColumnSettings() const {
    if (m_settingsFile.isEmpty() || !m_query)
        return;
    QSettings settings(m_settingsFile, QSettings::IniFormat);
    const QString key = QStringLiteral("Software/") + m_application + u'/' + objectName() +
                        QStringLiteral("/Columns");
    // The old group goes first, so entries of columns no longer present do not linger.
    settings.remove(key);
    const int count = ColumnCount();
    settings.setValue(key + QStringLiteral("/Count"), count);
    const QHeaderView* titles = horizontalHeader();
    for (int visual = 0; visual < count; ++visual) {
        const int column = titles->logicalIndex(visual);
        const QString sub = key + QStringLiteral("/Columns%1/").arg(visual, 3, 10, QChar(u'0'));
        settings.setValue(sub + QStringLiteral("FieldName"), m_query->FieldName(column));
        settings.setValue(sub + QStringLiteral("Caption"),
                          m_query->headerData(column, Qt::Horizontal).toString());
        const bool hidden = isColumnHidden(column);
        const int saved = column < m_columns.size() ? m_columns[column].SavedWidth : -1;
        // A hidden column stores its saved width, since its live width is 0.
        settings.setValue(sub + QStringLiteral("Width"),
                          hidden && saved > 0 ? saved : columnWidth(column));
        settings.setValue(sub + QStringLiteral("Visible"),
                          hidden ? QStringLiteral("0") : QStringLiteral("1"));
    }
    settings.sync();
}

void TDBGridEx::LoadColumnSettings() {
    // Set first, even when nothing can be read, so paintEvent tries only once and the destructor
    // may save.
    m_settingsLoaded = true;
    if (m_settingsFile.isEmpty() || !m_query)
        return;
    QSettings settings(m_settingsFile, QSettings::IniFormat);
    const QString key = QStringLiteral("Software/") + m_application + u'/' + objectName() +
                        QStringLiteral("/Columns");
    // Read as a string and converted, as INI values come back as text.
    const int count = settings.value(key + QStringLiteral("/Count"), 0).toString().toInt();
    // Stored settings for a different number of columns are ignored as a whole.
    if (count <= 0 || count != ColumnCount())
        return;
    QHeaderView* titles = horizontalHeader();
    for (int i = 0; i < count; ++i) {
        const QString sub = key + QStringLiteral("/Columns%1/").arg(i, 3, 10, QChar(u'0'));
        const int column =
            m_query->FieldIndex(settings.value(sub + QStringLiteral("FieldName")).toString());
        // An unknown field name is skipped, leaving that column where it is.
        if (column < 0)
            continue;
        // Moves the named column to the visual position it had when saved.
        titles->moveSection(titles->visualIndex(column), i);
        const QString caption = settings.value(sub + QStringLiteral("Caption")).toString();
        if (!caption.isEmpty())
            m_query->setHeaderData(column, Qt::Horizontal, caption);
        const int width = settings.value(sub + QStringLiteral("Width"), 50).toString().toInt();
        const bool visible = settings.value(sub + QStringLiteral("Visible"), QStringLiteral("1"))
                                 .toString()
                                 .toInt() != 0;
        // Shown first, then sized, then hidden through SetColumnVisible, so the stored width
        // becomes its SavedWidth.
        setColumnHidden(column, false);
        if (width > 0)
            setColumnWidth(column, width);
        if (!visible)
            SetColumnVisible(column, false);
    }
}

void TDBGridEx::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    // Rows scrolled into view are read now rather than while painting, with
    // the busy cursor when the engine has to read them: a jump far down a
    // sorted view can take a second, during which the windows stay drawn.
    if (dy == 0 || !m_query)
        return;
    const int top = rowAt(0);
    int bottom = rowAt(viewport()->height() - 1);
    // -1 when the last row ends above the viewport's bottom; the last row then bounds the range.
    if (bottom < 0)
        bottom = m_query->rowCount() - 1;
    // top below 0 means there are no rows. When both ends are already held, nothing is fetched and
    // no cursor shows.
    if (top < 0 || (m_query->HoldsRow(top) && m_query->HoldsRow(bottom)))
        return;
    const TBusyCursor busy;
    m_query->FetchRows(top, bottom);
}

void TDBGridEx::paintEvent(QPaintEvent* event) {
    // Column settings are applied at the first paint once the query has columns; m_settingsLoaded
    // stops further loads.
    if (!m_settingsLoaded && (OptionsEx & oexSettingsAuto) && ColumnCount() > 0)
        LoadColumnSettings();
    QTableView::paintEvent(event);
}

// --- Column styles ---------------------------------------------------------------

bool ParseColumnStyle(const QString& text, TDBColumnEx& column) {
    // Accepts a style name, case-insensitive, as the first word. Only LevelBar takes arguments:
    // "LevelBar", "LevelBar 0 100" or "LevelBar 0 100 red". It parses into a copy and changes
    // column only when the whole text is valid.
    const QStringList words = text.simplified().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return false;
    static const struct {
        const char* name;
        TDBColumnStyle style;
    } styles[] = {
        {"None", TDBColumnStyle::csNone},           {"CheckBox", TDBColumnStyle::csCheckBox},
        {"DatePopup", TDBColumnStyle::csDatePopup}, {"LevelBar", TDBColumnStyle::csLevelBar},
        {"Color", TDBColumnStyle::csColor},         {"Image", TDBColumnStyle::csImage}};
    const auto* style = std::find_if(std::begin(styles), std::end(styles), [&](const auto& s) {
        return words[0].compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0;
    });
    if (style == std::end(styles))
        return false;
    TDBColumnEx read = column;
    read.Style = style->style;
    if (style->style == TDBColumnStyle::csLevelBar) {
        if (words.size() > 4)
            return false;
        bool ok = true;
        if (words.size() >= 3) {
            bool minOk = false, maxOk = false;
            read.MinValue = words[1].toInt(&minOk);
            read.MaxValue = words[2].toInt(&maxOk);
            ok = minOk && maxOk;
        } else if (words.size() == 2) {
            // Exactly one number is refused; both bounds or none must be given.
            return false;
        }
        if (ok && words.size() == 4) {
            // A colour name or a #-form, as QColor::fromString reads it. "levelbar 0 100 #ff0000"
            // gives bounds 0 and 100 in red.
            read.LevelBarColor = QColor::fromString(words[3]);
            ok = read.LevelBarColor.isValid();
        }
        if (!ok)
            return false;
    } else if (words.size() > 1) {
        return false;
    }
    column = read;
    return true;
}

// Does not grow m_columns: a column past its end has style csNone.
TDBColumnStyle TDBGridEx::ColumnStyle(int column) const {
    return column >= 0 && column < m_columns.size() ? m_columns[column].Style
                                                    : TDBColumnStyle::csNone;
}

// Negative columns are ignored. A new style can change whether rows are tall, so heights are
// recomputed.
void TDBGridEx::SetColumnStyle(int column, TDBColumnStyle style) {
    if (column < 0 || ColumnStyle(column) == style)
        return;
    Column(column).Style = style;
    UpdateRowHeights();
    viewport()->update();
}

// Sets only the bar's range and colour; the column draws a bar only once its style is csLevelBar.
void TDBGridEx::SetLevelBar(int column, int minValue, int maxValue, const QColor& color) {
    if (column < 0)
        return;
    TDBColumnEx& c = Column(column);
    c.MinValue = minValue;
    c.MaxValue = maxValue;
    c.LevelBarColor = color;
    viewport()->update();
}

bool TDBGridEx::IsMemoColumn(int column) const {
    if (!m_query || column < 0 || column >= m_query->columnCount())
        return false;
    const TColumnDataType type = m_query->DisplayType(column);
    return type == TColumnDataType::Memo || type == TColumnDataType::WideMemo;
}

// A check box style makes the column boolean whatever its data type.
bool TDBGridEx::IsBooleanColumn(int column) const {
    if (ColumnStyle(column) == TDBColumnStyle::csCheckBox)
        return true;
    return m_query && column >= 0 && column < m_query->columnCount() &&
           m_query->DisplayType(column) == TColumnDataType::Boolean;
}

void TDBGridEx::UpdateRowHeights() {
    bool tall = false;
    const int columns = model() ? model()->columnCount() : 0;
    for (int i = 0; i < columns && !tall; ++i)
        tall = !isColumnHidden(i) && (ColumnStyle(i) == TDBColumnStyle::csImage || IsMemoColumn(i));
    // One height for all rows: a million rows scroll as fast as a few.
    verticalHeader()->setDefaultSectionSize(tall ? kTallRowHeight : m_normalRowHeight);
}

void TDBGridEx::SetAlternateColor(QPalette::ColorRole role) {
    if (role == m_alternateColor)
        return;
    m_alternateColor = role;
    viewport()->update();
}

// --- In-cell editing ------------------------------------------------------------

bool TDBGridEx::CanEditCell(const QModelIndex& index) const {
    // Editing needs the grid to be editable and not read-only, the column not read-only (when it
    // has an entry), and the model's editable flag.
    if (ReadOnly || !Editing || !index.isValid() || index.model() != model())
        return false;
    if (index.column() < m_columns.size() && m_columns[index.column()].ReadOnly)
        return false;
    return (model()->flags(index) & Qt::ItemIsEditable) != 0;
}

bool TDBGridEx::ToggleCheckBox(const QModelIndex& index) {
    if (!index.isValid() || !IsBooleanColumn(index.column()) || !CanEditCell(index))
        return false;
    const QVariant value = index.data(Qt::EditRole);
    // A null cell counts as unchecked, so its first toggle writes checked.
    const bool checked = !value.isNull() && TQuery::ToBoolean(value);
    // Written as the cell holds it: a boolean, or Jet's -1 and 0.
    const QVariant inverted =
        value.metaType().id() == QMetaType::Bool ? QVariant(!checked) : QVariant(checked ? 0 : -1);
    return model()->setData(index, inverted, Qt::EditRole);
}

// No editor is returned unless a cell editor is open.
QDateEdit* TDBGridEx::DateEditor() const {
    return CellEditorOpen() && m_delegate ? m_delegate->OpenEditor() : nullptr;
}

void TDBGridEx::CommitOpenEditor() {
    QDateEdit* editor = m_delegate ? m_delegate->OpenEditor() : nullptr;
    // Only an editor open in the editing state is committed. NoHint closes it without moving to
    // another cell.
    if (!editor || state() != QAbstractItemView::EditingState)
        return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TDBGridEx::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Leaving a cell writes its editor's date to that cell.
    QTableView::currentChanged(current, previous);
    // Entering an editable date-popup cell opens its editor at once, unless whole rows are
    // selected or an editor is already open.
    if (current.isValid() && ColumnStyle(current.column()) == TDBColumnStyle::csDatePopup &&
        selectionBehavior() != QAbstractItemView::SelectRows && CanEditCell(current) &&
        state() != QAbstractItemView::EditingState)
        edit(current);
}

void TDBGridEx::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Find)) {
        ShowFindBar();
        return;
    }
    // F3 with no modifier other than keypad repeats the last search, or opens the find bar when
    // nothing has been searched yet.
    if (event->key() == Qt::Key_F3 && !(event->modifiers() & ~Qt::KeypadModifier)) {
        if (m_findText.isEmpty())
            ShowFindBar();
        else
            m_findBar->Find(true);
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString typed = event->text();
    // A printable character typed without Control or Alt; Shift is allowed.
    const bool character = !typed.isEmpty() && typed.front().isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!enter && !character) {
        QTableView::keyPressEvent(event);
        return;
    }
    // Typed characters are the grid's own: a check box inverts on Enter, a
    // date column opens its editor with the character; others do nothing.
    const QModelIndex current = currentIndex();
    // Accepted even when the cell cannot be edited, so the view's own keyboard search does not
    // move the current row.
    event->accept();
    if (!current.isValid() || !CanEditCell(current))
        return;
    switch (ColumnStyle(current.column())) {
    case TDBColumnStyle::csCheckBox:
        if (enter)
            ToggleCheckBox(current);
        return;
    case TDBColumnStyle::csDatePopup:
        if (selectionBehavior() == QAbstractItemView::SelectRows)
            return;
        if (state() != QAbstractItemView::EditingState)
            edit(current);
        // The opening character is passed to the new editor so it is not lost; Enter only opens
        // the editor.
        if (QDateEdit* editor = m_delegate->OpenEditor(); editor && character)
            QCoreApplication::sendEvent(editor, event);
        return;
    default:
        return;
    }
}

void TDBGridEx::mousePressEvent(QMouseEvent* event) {
    // A right or middle press clears the recorded cell, so its release cannot toggle.
    m_pressedCell = event->button() == Qt::LeftButton
                        ? QPersistentModelIndex(indexAt(event->position().toPoint()))
                        : QPersistentModelIndex();
    QTableView::mousePressEvent(event);
}

void TDBGridEx::mouseReleaseEvent(QMouseEvent* event) {
    // A click toggles a check box when it was pressed and released on that
    // very cell, the current one (a click elsewhere changes nothing).
    const QModelIndex cell = indexAt(event->position().toPoint());
    // Decided before the base handler runs, since that handler may change the current cell. The
    // toggle itself comes after.
    const bool toggle = event->button() == Qt::LeftButton && cell.isValid() &&
                        QPersistentModelIndex(cell) == m_pressedCell && cell == currentIndex() &&
                        IsBooleanColumn(cell.column());
    m_pressedCell = QPersistentModelIndex();
    QTableView::mouseReleaseEvent(event);
    if (toggle)
        ToggleCheckBox(cell);
}

void TDBGridEx::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // The find bar is repositioned against the new size while shown.
    if (m_findBar && m_findBar->isVisible())
        m_findBar->Place();
}

void TDBGridEx::PaintCornerMark(QWidget* corner) {
    if (!(OptionsEx & oexShowGlobalMenu))
        return;
    // Draws a small right-pointing triangle in dark lines with a light lower edge, only when the
    // global menu is enabled.
    QPainter painter(corner);
    const QPalette& colors = corner->palette();
    painter.setPen(colors.color(QPalette::Dark));
    painter.drawLine(3, 4, 3, 14);
    painter.drawLine(3, 4, 8, 9);
    painter.setPen(colors.color(QPalette::Light));
    painter.drawLine(8, 9, 3, 14);
}

// --- Find bar ---------------------------------------------------------------------

void TDBGridEx::ShowFindBar() {
    m_findBar->Open();
}

bool TDBGridEx::FindNext(const QString& text, bool includeCurrent) {
    // Stored before the checks, so F3 repeats even a search that found nothing.
    m_findText = text;
    QAbstractItemModel* rows = model();
    const QString needle = FoldedForSearch(text);
    if (!rows || needle.isEmpty())
        return false;
    QList<int> columns;
    // Hidden columns and check box, image and colour columns are not searched.
    for (int i = 0; i < rows->columnCount(); ++i) {
        const TDBColumnStyle style = ColumnStyle(i);
        if (!isColumnHidden(i) && style != TDBColumnStyle::csCheckBox &&
            style != TDBColumnStyle::csImage && style != TDBColumnStyle::csColor)
            columns.append(i);
    }
    bool asciiNeedle = true;
    for (const QChar c : needle)
        asciiNeedle = asciiNeedle && c.unicode() < 0x80;
    // When both the needle and the cell are ASCII, a case-insensitive contains is enough;
    // otherwise both are folded first.
    const auto matches = [&](const QString& cell) {
        if (asciiNeedle) {
            bool ascii = true;
            for (const QChar c : cell)
                if (c.unicode() >= 0x80) {
                    ascii = false;
                    break;
                }
            if (ascii)
                return cell.contains(needle, Qt::CaseInsensitive);
        }
        return FoldedForSearch(cell).contains(needle);
    };
    const int count = rows->rowCount();
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    // Without a current row the search starts at row 0 either way, since -1 + 1 is 0.
    const int start = includeCurrent ? std::max(current, 0) : current + 1;
    int found = -1;
    try {
        // The query searches its own rows through FindRow.
        if (m_query && rows == m_query) {
            found = m_query->FindRow(start, columns, matches);
        } else {
            // Round again from the first row.
            for (int i = 0; i < count && found < 0; ++i) {
                // Wraps round: starting at row 8 of 10 tries 8, 9, 0 and so on up to 7. A start
                // equal to the row count wraps to row 0.
                const int row = (start + i) % count;
                for (const int column : columns)
                    if (matches(rows->index(row, column).data(Qt::DisplayRole).toString())) {
                        found = row;
                        break;
                    }
            }
        }
    } catch (const ERuntimeError& e) {
        ShowError(e.message());
        return false;
    }
    if (found < 0)
        return false;
    // The current column is kept; with no current cell, the first searched column is used.
    const int column = currentIndex().isValid() ? currentIndex().column()
                                                : (columns.isEmpty() ? 0 : columns.front());
    const QModelIndex target = rows->index(found, column);
    // With row selection the whole found row is selected; otherwise only the current cell moves.
    if (selectionModel())
        selectionModel()->setCurrentIndex(target,
                                          QItemSelectionModel::ClearAndSelect |
                                              (selectionBehavior() == QAbstractItemView::SelectRows
                                                   ? QItemSelectionModel::Rows
                                                   : QItemSelectionModel::NoUpdate));
    scrollTo(target, QAbstractItemView::PositionAtCenter);
    return true;
}

void SetGridExporter(TGridExporter exporter) {
    // Replaces the exporter shared by all grids; the global menu is rebuilt on each opening, so
    // the change takes effect there.
    GridExporter() = std::move(exporter);
}
