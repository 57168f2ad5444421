/*
 * Draws the six rating pictures and drives the rating button that shows one of them for an integer
 * column. The pictures are drawn once, on first use, and shared through RatingPictures. The
 * constructor hands ShowValue to the record binder as its callback for showing the value. A click
 * runs Rate through RunCommand, which calls the hook and then writes the next index through the
 * binder.
 */
#include "sDBRate.h"

#include "UCommand.h"
#include "UDataSet.h"
#include "UDialogs.h"
#include "UExceptions.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>

namespace {

// A five-pointed star, point up, around `centre`; `outer` is the radius of its points.
QPainterPath Star(QPointF centre, qreal outer) {
    // The notches sit at 0.42 of the point radius, which gives the star its thickness.
    const qreal inner = outer * 0.42;
    QPainterPath path;
    // The star has ten vertices that alternate point and notch, 36 degrees apart. It starts at -90
    // degrees, straight up, because y grows downward in Qt.
    for (int i = 0; i < 10; ++i) {
        const qreal radius = (i % 2 == 0) ? outer : inner;
        const qreal angle = qDegreesToRadians(-90.0 + 36.0 * i);
        const QPointF p(centre.x() + radius * qCos(angle), centre.y() + radius * qSin(angle));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

QPixmap RatingPicture(int filled) {
    QPixmap picture(kRatingWidth, kRatingHeight);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Each of the five stars gets a 20-pixel cell. With outer = 19 / 2 - 0.5 = 9 and the centre at
    // y 10.5, the top point lands at y 1.5.
    const qreal cell = qreal(kRatingWidth) / 5;
    // The star's centre sits a little low: its points reach higher than its feet.
    const qreal outer = kRatingHeight / 2.0 - 0.5;
    for (int i = 0; i < 5; ++i) {
        const QPainterPath star =
            Star(QPointF(cell * i + cell / 2, kRatingHeight / 2.0 + 1.0), outer);
        // Stars below `filled` are drawn solid gold with a darker outline; the rest are drawn only
        // as a grey outline.
        if (i < filled) {
            painter.setPen(QPen(QColor(0xC8, 0x8A, 0x00), 1.0));
            painter.setBrush(QColor(0xFF, 0xC1, 0x07));
        } else {
            painter.setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 1.0));
            painter.setBrush(Qt::NoBrush);
        }
        painter.drawPath(star);
    }
    return picture;
}

} // namespace

const QList<QPixmap>& RatingPictures() {
    // The list is built once, on the first call. Index k, from 0 to 5, holds the picture with k
    // filled stars.
    static const QList<QPixmap> pictures = [] {
        QList<QPixmap> list;
        for (int k = 0; k <= 5; ++k)
            list.append(RatingPicture(k));
        return list;
    }();
    return pictures;
}

TsDBRate::TsDBRate(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(kRatingWidth, kRatingHeight));
    resize(kRatingWidth, kRatingHeight);
    m_link.ShowValue = [this] { ShowValue(); };
    connect(this, &QToolButton::clicked, this, [this] {
        // No error leaves the click: the hook's and the table's are shown.
        RunCommand([this] { Rate(); });
    });
    // Until a column is bound, Field() is negative, so picture 0 shows.
    ShowValue();
}

void TsDBRate::ShowValue() {
    const int field = m_link.Field();
    int index = 0;
    if (field >= 0 && !m_link.DataSet()->IsNull(field))
        index = int(std::clamp<qint64>(m_link.DataSet()->AsInteger(field), 0, 5));
    m_index = index;
    setIcon(QIcon(RatingPictures().at(m_index)));
}

void TsDBRate::Rate() {
    if (OnClickHook)
        OnClickHook();
    // An error of the write is the caller's to show.
    m_link.Write([this] { return qlonglong(m_index >= 5 ? 0 : m_index + 1); }, true);
}
