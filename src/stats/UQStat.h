#pragma once

#include "UMDIChild.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QAbstractButton;
class QButtonGroup;
class QChart;
class QChartView;
class QPieSeries;
class QScrollArea;
class QVBoxLayout;
class TApplicationSession;
struct TQStatFieldSource;

// The count query of a statistic's field, as lines: the field's values and
// their record counts, grouped, with the order line of the sort mode (none
// for 0 and unknown modes). Names are written in brackets; a name holding "]",
// which brackets cannot hold, raises ERuntimeError with a message for the user.
QStringList QStatCountSQL(const TQStatFieldSource& source);

// One value of a statistic's field and the number of records holding it.
struct TQStatGroup {
    QVariant Value;
    qint64 Count = 0;
};

// The record counts that the count query gives, counted while the field's
// values are read once: grouping in the engine sorts every record, which is
// slow over a million of them. Texts that differ only in letter case are one
// value (shown as first met), as under Jet's text comparison; nulls are one
// group. In the order of the sort mode: 1 largest count first, 2 smallest
// first, 3 values descending, otherwise values ascending; equal counts by
// value. Values sort nulls first, then numbers, texts in Jet's order, and
// binary data. Engine errors raise EDatabaseError.
class TConnection;
QList<TQStatGroup> QStatCount(TConnection& data, const TQStatFieldSource& source);

// The window of a quick statistic object: one toggle button per field of the
// statistic on the left, and the pie chart of the record counts of the field
// whose button is down. The first field is counted when the window is shown.
class TfrmQStat : public TfrmMDIChild {
    Q_OBJECT

public:
    // The window of object `objectId` of the session.
    TfrmQStat(TApplicationSession& session, int objectId, QWidget* parent = nullptr);
    // The key of the object this window shows.
    int ObjectId() const { return m_objectId; }
    TApplicationSession& Session() const { return m_session; }

    static constexpr int kButtonHeight = 36;
    static constexpr int kSpacing = 5;
    static constexpr int kListWidth = 217;

    // The field buttons, in order; each one's "Tag" property holds its field key.
    QList<QAbstractButton*> Buttons() const;
    QChart* Chart() const { return m_chart; }
    // The series drawn; null before the first count.
    QPieSeries* Series() const { return m_series; }
    // The count query last run.
    const QStringList& CountSQL() const { return m_sql; }

    // Counts the field of a button and draws it. A field without definition
    // does nothing; a failing count shows its error and keeps the last chart.
    void ButtonClick(QAbstractButton* button);
    // The chart as a picture: to the clipboard, or to a PNG file the user chooses.
    void CopyChart();
    void SaveChart();

protected:
    void showEvent(QShowEvent* event) override;
    // Clears the status panel of the record position.
    void Activated() override;

private:
    void BuildButtons();

    TApplicationSession& m_session;
    int m_objectId;
    QScrollArea* m_scroll;
    QVBoxLayout* m_buttonLayout;
    QButtonGroup* m_group;
    QChartView* m_chartView;
    QChart* m_chart;
    QPieSeries* m_series = nullptr;
    QStringList m_sql;
    bool m_shown = false;
};
