#pragma once

// Jet's text comparison and LIKE: the collation and the functions that narrow
// an indexed lookup to a value's spellings.

#include "JetCall.h"

#include <QString>

namespace jetsql {

int CompareText(QStringView a, QStringView b);

int CompareNoCase(void*, int n1, const void* p1, int n2, const void* p2);

void FnSpellings(TCall& c);

void FnLow(TCall& c);

void FnHigh(TCall& c);

void FnLike(TCall& c);

} // namespace jetsql
