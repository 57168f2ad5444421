#pragma once

// Crosstab queries: TRANSFORM aggregate SELECT ... PIVOT expression [IN (...)].

#include "UJetSql.h"

namespace jetsql {

// Rewrites every crosstab of a Jet statement (the whole statement, or a
// subquery in parentheses) into a Jet SELECT with one column per value of the
// PIVOT expression: the values of the IN list in their order, else the
// distinct values the rows give (read through source.Db, sorted), each column
// named after its value and null where a group has no row for it. A crosstab
// without an IN list and without a database, or that is not well formed, is
// left as written. readsData tells whether values were read from the data.
QString ExpandCrosstabs(const QString& jet, const TColumnClasses* columns, const TJetSource& source,
                        bool& readsData);

} // namespace jetsql
