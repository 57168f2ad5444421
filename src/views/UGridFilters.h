#pragma once

// The SQL of the grid's column filters: the condition of each entry of a
// column's filter section, the terms of ticked values, and the insertion of
// the combined condition into a view's statement. Typed values never change
// the statement's structure: texts are quoted, numbers and dates checked.

#include <QDate>
#include <QString>
#include <QStringList>

enum class TColumnDataType;

// What a column's filter section offers, by the column's data type.
enum class TFilterKind { Text, Number, Date, Boolean, Other };

TFilterKind FilterKindOf(TColumnDataType type);

// The number of condition entries of a kind (0 for boolean and other kinds).
int FilterConditionCount(TFilterKind kind);
// Whether a condition entry asks the user for a value.
bool FilterAsksValue(TFilterKind kind, int index);
// Whether a condition entry is a separator line (the date kind's 6 and 10).
bool FilterIsSeparator(TFilterKind kind, int index);
// The value a computed date entry stands for (7 tomorrow, 8, 11 and 12
// today, 9 yesterday), written dd/mm/yyyy; empty for other entries.
QString FilterComputedValue(TFilterKind kind, int index, const QDate& today);

// A text as a quoted SQL string: in single quotes, each quote doubled.
QString QuotedSql(const QString& text);

// The SQL fragment of condition entry `index` on column `field` with value
// `value`. A number must be a number (a decimal comma is read as a point), a
// date is read as dd/mm/yyyy with or without a time (or as an ISO date);
// otherwise ERuntimeError with a French message, before any SQL runs. A date
// without a time compares whole days, so that columns holding times match.
QString FilterFragment(TFilterKind kind, const QString& field, int index, const QString& value);

// The contribution of ticked values: "(" + one term per value joined with
// " or " + ")"; empty without values. Values are the columns' stored texts.
QString CheckedValuesCondition(TFilterKind kind, const QString& field, const QStringList& values);

// The statement with condition `condition` put where the engine reads it:
// before the first top-level GROUP BY, HAVING or ORDER BY (or at the end)
// when it has no WHERE; in front of the existing condition otherwise, which
// is then put in parentheses when it holds a top-level OR.
QString InsertFilterCondition(const QString& sql, const QString& condition);
