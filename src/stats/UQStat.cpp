/*
 * Counts how often each value of a statistic's field occurs and shows the counts as a pie chart in
 * an MDI child window. QStatCountSQL builds the grouped query text, which is kept only for
 * CountSQL. QStatCount does the counting itself in one read of the field, grouping numbers by
 * value and texts without regard to case, then sorting by the source's sort mode. The window
 * builds one toggle button per catalogued field on its first show and clicks the first one. Each
 * click recounts and replaces the chart series, and a context menu copies or saves the chart as a
 * picture.
 */
#include "UQStat.h"

#include "UDatabase.h"
#include "UDialogs.h"
#include "UDisplayText.h"
#include "UExceptions.h"
#include "ULang.h"
#include "UReflection.h"
#include "USession.h"
#include "UShell.h"

#include <QApplication>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QLegendMarker>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Looks the key up in the frmQStat section of the language table; the key itself is the fallback
// text.
QString Text(const char* key) {
    return Language().SectionText(QStringLiteral("frmQStat"), QString::fromLatin1(key),
                                  QString::fromLatin1(key));
}

// Turns "Sales" into "[Sales]". A name holding "]" could not be quoted this way, so it raises a
// user message instead.
QString Bracketed(const QString& name) {
    if (name.contains(u']'))
        throw ERuntimeError(FormatText(Text("msgBadName"), {name}));
    return u'[' + name + u']';
}

} // namespace

QStringList QStatCountSQL(const TQStatFieldSource& source) {
    const QString field = Bracketed(source.FieldName);
    QStringList lines{QStringLiteral("SELECT ") + field + QStringLiteral(",count(*) AS VCOUNT"),
                      QStringLiteral("FROM ") + Bracketed(source.TableName),
                      QStringLiteral("GROUP BY ") + field};
    // Column 2 is VCOUNT and column 1 is the field, so modes 1 and 2 order by count and modes 3
    // and 4 by value.
    switch (source.SortMode) {
    case 1:
        lines.append(QStringLiteral("ORDER BY 2 DESC"));
        break;
    case 2:
        lines.append(QStringLiteral("ORDER BY 2 ASC"));
        break;
    case 3:
        lines.append(QStringLiteral("ORDER BY 1 DESC"));
        break;
    case 4:
        lines.append(QStringLiteral("ORDER BY 1 ASC"));
        break;
    default:
        break;
    }
    return lines;
}

namespace {

// The kind of a value, in the order values sort.
int ValueRank(const QVariant& value) {
    // Nulls rank 0, LongLong and Double rank 1, byte arrays rank 3; every other type id, text
    // included, ranks 2.
    if (value.isNull())
        return 0;
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Double:
        return 1;
    case QMetaType::QByteArray:
        return 3;
    default:
        return 2;
    }
}

int CompareValues(const QVariant& a, const QVariant& b) {
    const int ra = ValueRank(a), rb = ValueRank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    // Values of different ranks order by rank. Within rank 1 they are compared as doubles, rank 2
    // by Jet's text order and rank 3 byte by byte. Two nulls are equal.
    switch (ra) {
    case 1: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case 2:
        return JetCompareText(a.toString(), b.toString());
    case 3:
        return a.toByteArray().compare(b.toByteArray());
    default:
        return 0;
    }
}

// What makes two values one group: a number by its value (5 and 5.0 alike),
// a text by its case folding, which is equal exactly when Jet's comparison
// finds the texts equal.
QString GroupKey(const QVariant& value) {
    // The rank digit is a prefix, so kinds never share a key: LongLong 5 and Double 5.0 both give
    // "15", while the text "5" gives "25".
    switch (ValueRank(value)) {
    case 0:
        return QStringLiteral("0");
    case 1: {
        if (value.typeId() == QMetaType::LongLong)
            return u'1' + QString::number(value.toLongLong());
        const double d = value.toDouble();
        // Integral doubles below 9e15 (under 2^53) convert to qint64 exactly, so they key like the
        // same integer. Other doubles keep 17 significant digits, so 2.5 gives "12.5".
        if (d == std::trunc(d) && std::fabs(d) < 9e15)
            return u'1' + QString::number(qint64(d));
        return u'1' + QString::number(d, 'g', 17);
    }
    case 3:
        return u'3' + QString::fromLatin1(value.toByteArray().toHex());
    default:
        return u'2' + value.toString().toCaseFolded();
    }
}

} // namespace

QList<TQStatGroup> QStatCount(TConnection& data, const TQStatFieldSource& source) {
    const QString field = Bracketed(source.FieldName);
    TQuery query(data);
    query.SetSQL(QStringList{QStringLiteral("SELECT ") + field,
                             QStringLiteral("FROM ") + Bracketed(source.TableName)});
    QList<TQStatGroup> groups;
    QHash<QString, qsizetype> byKey;
    // Most records repeat a few spellings: each spelling finds its group
    // without being folded again.
    QHash<QString, qsizetype> bySpelling;
    // Groups are appended in first-met order. byKey maps a key to its index in groups, and each
    // group keeps the first value met as its shown spelling.
    for (query.Open(); !query.Eof(); query.Next()) {
        const QVariant value = query.Value(0);
        const bool text = ValueRank(value) == 2;
        if (text) {
            // An exact spelling seen before counts straight into its group, without GroupKey or
            // case folding.
            const auto known = bySpelling.constFind(value.toString());
            if (known != bySpelling.constEnd()) {
                ++groups[*known].Count;
                continue;
            }
        }
        const QString key = GroupKey(value);
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            it = byKey.insert(key, groups.size());
            groups.append({value, 0});
        }
        ++groups[*it].Count;
        // Only texts are cached by spelling; numbers, nulls and binary values go through GroupKey
        // every time.
        if (text)
            bySpelling.insert(value.toString(), *it);
    }
    const int mode = source.SortMode;
    // Modes 1 and 2 order by count and break ties by ascending value; mode 3 orders by descending
    // value and any other mode by ascending value. For example, mode 1 with ("x",2), ("y",5),
    // ("w",2) gives y, w, x.
    std::stable_sort(groups.begin(), groups.end(),
                     [mode](const TQStatGroup& a, const TQStatGroup& b) {
                         if ((mode == 1 || mode == 2) && a.Count != b.Count)
                             return mode == 1 ? a.Count > b.Count : a.Count < b.Count;
                         const int c = CompareValues(a.Value, b.Value);
                         return mode == 3 ? c > 0 : c < 0;
                     });
    return groups;
}

TfrmQStat::TfrmQStat(TApplicationSession& session, int objectId, QWidget* parent)
    : TfrmMDIChild(parent), m_session(session), m_objectId(objectId) {
    setObjectName(QStringLiteral("frmQStat"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter);

    // A fixed-width scrolling list of buttons on the left. Its layout starts with only a stretch,
    // and buttons are inserted before the stretch so they stack at the top.
    m_scroll = new QScrollArea(splitter);
    m_scroll->setObjectName(QStringLiteral("sbFields"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFixedWidth(kListWidth);
    auto* list = new QWidget(m_scroll);
    m_buttonLayout = new QVBoxLayout(list);
    m_buttonLayout->setContentsMargins(0, 0, 0, 0);
    m_buttonLayout->setSpacing(0);
    m_buttonLayout->addStretch(1);
    m_scroll->setWidget(list);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);

    // Made without a parent; the QChartView below takes ownership of it.
    m_chart = new QChart();
    m_chart->legend()->setVisible(true);
    m_chart->legend()->setAlignment(Qt::AlignRight);
    m_chart->setAnimationOptions(QChart::NoAnimation);
    QFont title = m_chart->titleFont();
    title.setBold(true);
    m_chart->setTitleFont(title);
    m_chartView = new QChartView(m_chart, splitter);
    m_chartView->setObjectName(QStringLiteral("Chart"));
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_chartView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(Text("actCopyChart.Caption"), this, [this] { CopyChart(); });
        menu.addAction(Text("actSaveChart.Caption"), this, [this] { SaveChart(); });
        menu.exec(m_chartView->mapToGlobal(at));
    });
    // The chart, at index 1, takes all the width the splitter gains.
    splitter->setStretchFactor(1, 1);
}

QList<QAbstractButton*> TfrmQStat::Buttons() const {
    return m_group->buttons();
}

void TfrmQStat::BuildButtons() {
    QList<TQStatFieldEntry> entries;
    // If the catalogue cannot be read, the error is shown and the window stays without buttons.
    try {
        entries = m_session.Catalogue().QStatFields(m_objectId);
    } catch (const ERuntimeError& e) {
        ShowError(e.message());
        return;
    }
    QWidget* list = m_scroll->widget();
    for (const TQStatFieldEntry& entry : entries) {
        // A flat menu-style toggle: its caption left-aligned 5 pixels in.
        auto* button = new QPushButton(entry.Caption, list);
        button->setCheckable(true);
        button->setFlat(true);
        button->setFixedHeight(kButtonHeight);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding-left: %1px; border: none; }"
                           "QPushButton:checked { background: palette(midlight); }"
                           "QPushButton:hover { background: palette(light); }")
                .arg(kSpacing));
        // ButtonClick reads this property back as an int to find the field's definition.
        WritePublishedProperty(button, QStringLiteral("Tag"), entry.Key);
        m_group->addButton(button);
        // The stretch is always last. With no buttons, count is 1 and the button goes at 0; after
        // one button and its spacing, count is 3 and the next goes at 2.
        const int at = m_buttonLayout->count() - 1; // before the closing stretch
        m_buttonLayout->insertWidget(at, button);
        m_buttonLayout->insertSpacing(at + 1, kSpacing);
        connect(button, &QPushButton::clicked, this, [this, button] { ButtonClick(button); });
    }
    // Buttons are listed in the order they were added, so the catalogue's first field is checked
    // and counted.
    if (!m_group->buttons().isEmpty()) {
        m_group->buttons().first()->setChecked(true);
        ButtonClick(m_group->buttons().first());
    }
}

void TfrmQStat::ButtonClick(QAbstractButton* button) {
    try {
        const std::optional<TQStatFieldSource> source = m_session.Catalogue().QStatField(
            ReadPublishedProperty(button, QStringLiteral("Tag")).toInt());
        if (!source)
            return;
        // Built before the count so a bad name raises before any query; it is stored only once the
        // count has succeeded.
        const QStringList sql = QStatCountSQL(*source);
        // Every row is read before the chart changes, so a failure keeps it.
        QList<QPair<QString, qreal>> slices;
        for (const TQStatGroup& group : QStatCount(m_session.ADOConnectionData, *source))
            slices.append({group.Value.isNull() ? Text("sEmptyValue") : DisplayText(group.Value),
                           qreal(group.Count)});
        m_sql = sql;
        auto* series = new QPieSeries();
        for (const auto& [label, count] : slices) {
            QPieSlice* slice = series->append(label, count);
            slice->setLabelVisible(true);
            slice->setLabelPosition(QPieSlice::LabelOutside);
            // The slice label carries its count, as in "Paris (12)"; the legend markers are reset
            // to the bare value further down.
            slice->setLabel(label + QStringLiteral(" (") + QString::number(qint64(count)) + u')');
        }
        // removeAllSeries deletes the old series, so m_series is replaced at once.
        m_chart->removeAllSeries();
        m_chart->addSeries(series);
        m_series = series;
        m_chart->setTitle(button->text());
        // The legend names each slice by its value alone.
        const QList<QPieSlice*> pieSlices = series->slices();
        for (qsizetype i = 0; i < pieSlices.size(); ++i)
            if (auto* marker = m_chart->legend()->markers(series).value(i))
                marker->setLabel(slices[i].first);
    } catch (const ERuntimeError& e) {
        ShowError(e.message());
    }
}

void TfrmQStat::CopyChart() {
    // Grabs the chart view as it is drawn on screen, at its current size.
    QApplication::clipboard()->setPixmap(m_chartView->grab());
}

void TfrmQStat::SaveChart() {
    // The suggested file name is the chart's title, that is the field's caption, followed by
    // ".png".
    const std::optional<QString> target = Dialogs().SaveFileName(
        Text("sSaveTitle"), Text("sPngFilter"), m_chart->title() + QStringLiteral(".png"));
    // A cancelled dialog or an empty name saves nothing.
    if (!target || target->isEmpty())
        return;
    if (!m_chartView->grab().save(*target, "PNG"))
        ShowError(FormatText(Text("msgSaveFailed"), {*target}));
}

void TfrmQStat::showEvent(QShowEvent* event) {
    TfrmMDIChild::showEvent(event);
    // Buttons are built on the first show only: the catalogue is read and the first count runs
    // when the window appears, and later shows add no duplicate buttons.
    if (!m_shown) {
        m_shown = true;
        BuildButtons();
    }
}

void TfrmQStat::Activated() {
    // Without a shell nothing happens; otherwise status panel 1 is cleared.
    if (IShell* shell = Shell())
        shell->SetStatusPanel(1, QString());
}
