#pragma once

// The Jet dialect's registration on an SQLite connection, called by the
// SQLite engine when it installs the dialect.

struct sqlite3;

// Registers the Jet functions on a connection (the Jet names, matched in any
// letter case, the JET* helpers the translation calls, and for the schema
// layer JETRETYPE(value, kind), a stored value converted to another column
// type as Jet converts it (kind "integer", "currency", "date", "bit" or
// "text"; a value that does not convert comes back unchanged), and
// JETCONVERTS(value, kind), whether it converts) and the collation
// kJetCollation. SQLite's own NOCASE is left as it is.
// Regional conventions are French: month and day names, "dd/mm/yyyy" short
// dates, decimal comma, non-breaking space as thousands separator, euro.
// Returns false when SQLite refused a registration.
bool RegisterJetFunctions(sqlite3* db);
