#pragma once

// Stored values as the user reads them, the French way: the one conversion
// that reports and grids share.

#include <QString>
#include <QVariant>

// How a value is read when its column does not say more.
enum class TDisplayKind {
    Auto,     // by the value itself: dates (ISO texts too), numbers, texts
    Currency, // a number shown as an amount in euros
};

// A value as text: empty for null and for binary data; dates "17/03/1995",
// with " 10:30" when there is a time of day; numbers with a decimal comma
// ("2,5"); amounts "1 234,50 €" (non-breaking spaces). Any other text as it is.
QString DisplayText(const QVariant& value, TDisplayKind kind = TDisplayKind::Auto);

// Whether a value is held as a number (integer or real), not as text.
bool IsNumberValue(const QVariant& value);
