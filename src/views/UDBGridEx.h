#pragma once

#include "UGridFilters.h"
#include "UViewQuery.h"

#include <QColor>
#include <QList>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QVariant>
#include <functional>

class QAction;
class QDateEdit;
class QMenu;
class TGridCellDelegate;
class TGridFindBar;

// How a column's data cells are drawn.
enum class TDBColumnStyle { csNone, csCheckBox, csDatePopup, csLevelBar, csColor, csImage };

// A column's sort order.
enum class TColumnSortOrder { csoNone, csoAsc, csoDesc };

// The grid's extended options.
enum TOptionEx {
    oexSettingsAuto = 0x01,
    oexPopupMenuColumns = 0x02,
    oexShowGlobalMenu = 0x04,
    oexSortColumns = 0x08,
    oexExcelExport = 0x10,
};
using TOptionsEx = int;

// The settings of one column of the extended grid: its style, its width
// while hidden, its sort order and its filter.
struct TDBColumnEx {
    TDBColumnStyle Style = TDBColumnStyle::csNone;
    QColor LevelBarColor;  // invalid: the palette's highlight colour
    bool ReadOnly = false; // the column's cells are never changed in the grid
    int SavedWidth = -1;
    int MinValue = 0;
    int MaxValue = 100;
    TColumnSortOrder SortOrder = TColumnSortOrder::csoNone;
    QString FilterText;        // the chosen condition, an SQL fragment
    QString FilterValue;       // the value last typed or computed for it
    QStringList CheckedValues; // ticked values, as the column stores them
    int FilterIndex = -1;      // the condition entry last chosen; -1 none

    bool HasFilter() const { return !FilterText.isEmpty() || !CheckedValues.isEmpty(); }
};

class TDBGridEx;

// Reads a column style written as text: "CheckBox", "DatePopup", "Color",
// "Image", "None", or "LevelBar" optionally followed by its bounds and colour
// ("LevelBar 0 100 #2E7D32"); words are separated by blanks, letter case is
// ignored. Sets the column's style (and level bar settings); false, leaving
// the column as it was, for a text it cannot read.
bool ParseColumnStyle(const QString& text, TDBColumnEx& column);

// The files the grid's global menu can export its rows to.
enum class TGridExportFormat { ExcelWebArchive, Xlsx, Csv };
// What the export entries of the global menu run (on grids with
// oexExcelExport): the program installs it, since the export module is built
// on the views. Without one, the grid offers no export entry.
using TGridExporter = std::function<void(TDBGridEx& grid, TGridExportFormat format)>;
void SetGridExporter(TGridExporter exporter);

// The grid in which views are shown: sorting by a title click (run by the
// engine), a column menu on each title (sort, column chooser, filters), a
// global menu on the corner title (column chooser, filter on/off, entries of
// the owner) and column filters put into the query's WHERE clause.
//
// Its rows come from a TViewQuery; filtering changes the query's SQL text,
// and the unfiltered text is put back when the grid goes.
//
// Data cells are drawn by their column's style. Where the model lets a cell
// be changed, a click or Enter on a check box cell inverts it and a date
// column edits its dates in a pop-up date editor; every other key typed on a
// cell is ignored. Ctrl+F opens a find bar, F3 finds again.
class TDBGridEx : public QTableView {
    Q_OBJECT

public:
    // Lets the owner change (image, caption, action) or cancel a global menu
    // entry, or add one when offered an empty caption.
    using TOnAddGlobalMenuItem =
        std::function<void(TDBGridEx* sender, const QString& name, int& imageIndex,
                           QString& caption, std::function<void()>& onClick, bool& cancel)>;

    explicit TDBGridEx(QWidget* parent = nullptr);
    ~TDBGridEx() override;

    void SetQuery(TViewQuery* query);
    TViewQuery* Query() const { return m_query; }

    TOptionsEx OptionsEx = oexSettingsAuto | oexPopupMenuColumns | oexSortColumns;
    TOnAddGlobalMenuItem OnAddGlobalMenuItem;

    // The column's settings (grown to the model's columns on demand).
    TDBColumnEx& Column(int column);
    int ColumnCount() const;

    // Column styles. Image and memo columns make the rows 60 pixels high.
    TDBColumnStyle ColumnStyle(int column) const;
    void SetColumnStyle(int column, TDBColumnStyle style);
    void SetLevelBar(int column, int minValue, int maxValue, const QColor& color = QColor());
    // A column of long text (memo), drawn on several lines.
    bool IsMemoColumn(int column) const;
    // A column of yes/no values: a check box column, or a boolean field.
    bool IsBooleanColumn(int column) const;
    void UpdateRowHeights();
    static constexpr int kTallRowHeight = 60;

    // Background of the rows of odd record number, a colour of the grid's
    // palette (the text takes the palette's matching text colour); Base: no
    // alternation.
    QPalette::ColorRole AlternateColor() const { return m_alternateColor; }
    void SetAlternateColor(QPalette::ColorRole role);

    // In-cell editing: refused while the grid is read-only, editing is off,
    // the column is read-only or the model does not let the cell change.
    bool ReadOnly = false;
    bool Editing = true;
    bool CanEditCell(const QModelIndex& index) const;
    // Inverts a boolean cell when it may be changed; false when refused.
    bool ToggleCheckBox(const QModelIndex& index);
    // Writes what an open cell editor holds to its own cell and closes it.
    void CommitOpenEditor();
    bool CellEditorOpen() const { return state() == QAbstractItemView::EditingState; }
    // The date editor open over a date cell; null when none.
    QDateEdit* DateEditor() const;

    // The find bar: moves to the next row, after the current one, whose
    // visible columns contain a text (letter case and accents ignored),
    // wrapping round to the first row. False when no row matches.
    void ShowFindBar();
    TGridFindBar* FindBar() const { return m_findBar; }
    bool FindNext(const QString& text, bool includeCurrent = false);
    const QString& FindText() const { return m_findText; }

    // Sorting: one column at a time, by the engine.
    int SortedColumn() const { return m_sortedColumn; }
    void ToggleSort(int column);
    void ApplySort(int column);

    // Filters.
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool filtered);
    const QString& UnfilteredSql() const { return m_unfilteredSql; }
    int MenuColumn() const { return m_menuColumn; }
    void SetMenuColumn(int column) { m_menuColumn = column; }
    TFilterKind ColumnFilterKind(int column) const;
    // Chooses condition entry `index` for MenuColumn (asking for its value
    // through the dialog service when it needs one).
    void ChooseFilterCondition(int index);
    void ToggleFilterValue(const QString& value);
    void ClearColumnFilter();
    // Rebuilds the condition from all columns and reloads the query. False
    // when the engine refused it (the message is shown, the rows stay).
    bool ApplyFilters();
    // Opens the query with a new text keeping columns, captions and widths.
    // Raises the engine's error, leaving the rows as they were.
    void ReloadWithSql(const QString& sql);

    // The distinct values of a column (texts as stored) for its value list;
    // empty with 676 or more, or when the list cannot be read.
    QStringList DistinctValues(int column) const;

    // Menus (rebuilt each time they open; kept for the owner and the tests).
    QMenu* ColumnMenu = nullptr;
    QMenu* GlobalMenu = nullptr;
    void BuildColumnMenu(int column);
    void ShowColumnMenu(int column, const QPoint& at);
    void BuildGlobalMenu();
    void ShowGlobalMenu(const QPoint& at);
    // Fills a menu with one checkable entry per captioned column; the last
    // visible one cannot be hidden.
    void FillColumnChooser(QMenu* menu);
    void SetColumnVisible(int column, bool visible);

    // Stored column settings (with oexSettingsAuto): the settings file (INI)
    // and the application name; the columns live under
    // "Software/<application>/<grid name>/Columns". Loaded at the first
    // drawing, saved when the grid goes.
    void SetSettingsLocation(const QString& file, const QString& application);
    void SaveColumnSettings() const;
    // Puts the columns in the stored order with their stored captions, widths
    // and visibility; nothing when the stored count differs from the columns'.
    void LoadColumnSettings();
    bool SettingsLoaded() const { return m_settingsLoaded; }

    static constexpr int kMaxListed = 676;
    static constexpr int kMaxGroups = 26;
    static constexpr int kMinWidth = 120;

signals:
    // The rows were read again (sort, filter).
    void Reloaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString Text(const char* key) const;
    void FillValueList(QMenu* menu, int column);
    // Runs a change of the filter settings; puts them back when refused.
    void ChangeFilter(const std::function<void()>& change);
    QVariantList DistinctRawValues(int column) const;

    void PaintCornerMark(QWidget* corner);

    QPointer<TViewQuery> m_query;
    TGridCellDelegate* m_delegate = nullptr;
    TGridFindBar* m_findBar = nullptr;
    QString m_findText;
    QPalette::ColorRole m_alternateColor = QPalette::Base;
    int m_normalRowHeight = 0;
    QPersistentModelIndex m_pressedCell;
    QList<TDBColumnEx> m_columns;
    int m_sortedColumn = -1;
    int m_menuColumn = 0;
    bool m_filtered = false;
    QString m_unfilteredSql;
    QString m_settingsFile;
    QString m_application;
    bool m_settingsLoaded = false;
};
