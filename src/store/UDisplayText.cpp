/*
 * Turns stored values into the text users read: DisplayText chooses by the value's type, giving
 * empty text for null and binary data, sending dates (and texts that parse as ISO dates) through
 * DateDisplay and amounts through CurrencyDisplay. IsNumberValue decides which types count as
 * numbers there.
 */
#include "UDisplayText.h"

#include "jet/JetValues.h"

#include <QDateTime>
#include <cmath>

namespace {

// seconds counts from midnight, so a value at exactly midnight shows the date alone. Seconds
// within the minute are dropped by the HH:mm format.
QString DateDisplay(const QDate& date, int seconds) {
    QString text = date.toString(QStringLiteral("dd/MM/yyyy"));
    if (seconds != 0)
        text += u' ' + QTime(0, 0).addSecs(seconds).toString(QStringLiteral("HH:mm"));
    return text;
}

QString CurrencyDisplay(double amount) {
    // Rounding to whole cents before splitting: 1234.5 gives 123450 cents, so whole is 1234 and
    // fraction is 50.
    const double cents = std::round(jetsql::RoundCurrency(amount) * 100.0);
    // Only a loss of at least one cent is negative, so an amount that rounds to zero never shows
    // as "-0,00".
    const bool negative = cents <= -1;
    const qint64 whole = qint64(std::fabs(cents)) / 100;
    const qint64 fraction = qint64(std::fabs(cents)) % 100;
    const QString digits = QString::number(whole);
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A space goes before a digit when the number of digits left is a multiple of three:
        // "1234" becomes "1 234".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += jetsql::kNbsp;
        grouped += digits[i];
    }
    return (negative ? QStringLiteral("-") : QString()) + grouped + u',' +
           QStringLiteral("%1").arg(fraction, 2, 10, QChar(u'0')) + jetsql::kNbsp + u'€';
}

} // namespace

QString DisplayText(const QVariant& value, TDisplayKind kind) {
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return {};
    case QMetaType::QDateTime: {
        const QDateTime at = value.toDateTime();
        return DateDisplay(at.date(), at.time().msecsSinceStartOfDay() / 1000);
    }
    case QMetaType::QDate:
        return DateDisplay(value.toDate(), 0);
    default:
        break;
    }
    if (kind == TDisplayKind::Currency) {
        double amount = 0;
        if (IsNumberValue(value))
            return CurrencyDisplay(value.toDouble());
        // A currency value held as text is shown as an amount only when it parses as a number.
        // Otherwise it is shown as it stands.
        if (jetsql::ParseNumberText(value.toString(), amount))
            return CurrencyDisplay(amount);
        return value.toString();
    }
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return jetsql::NumberText(value.toDouble());
    if (IsNumberValue(value))
        return value.toString();
    const QString text = value.toString();
    jetsql::TJetDate date;
    if (jetsql::ParseIsoDate(text, date))
        return DateDisplay(date.Date, date.Seconds);
    return text;
}

bool IsNumberValue(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}
