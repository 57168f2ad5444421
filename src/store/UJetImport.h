#pragma once

// Jet databases brought into SQLite, before the start sequence opens them: a
// resource database made on Windows is read into a copy in memory
// (OpenResourceDatabase), and a data database moved over from there is
// converted once into an SQLite file (MigrateJetDatabase, run by the
// synchronisation). The reading of a Jet file itself is UJetFile.h.

#include <QString>

class TConnection;

// Opens a connection on its data source: an SQLite file in place, a Jet file
// through a copy of it made in memory (the file itself only read, left in the
// form it was found in when the connection closes). Throws EDatabaseError.
void OpenResourceDatabase(TConnection& connection);

// Replaces a data database in Jet format by an SQLite database holding every
// table, column and row of it; the original file is kept unchanged beside it
// (named "<name>.jet-original.mdb") and its path returned. The new file takes
// the place of the old one in one step, so the data database is never
// missing; a conversion cut short is done again and uses the copy of the
// original it kept. On failure nothing is replaced. Throws EDatabaseError.
QString MigrateJetDatabase(const QString& path);

// Finishes a conversion that stopped after the converted file was complete but
// before it took the place of the data database ("<name>.migrating" beside a
// kept original, the data database missing). True when it did.
bool FinishJetMigration(const QString& path);
