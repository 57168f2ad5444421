#pragma once

// Writes the rows of a view to a workbook or CSV file without any window, from
// the command line.

#include <QString>

class QTextStream;
struct TStartupOptions;

struct TExportCommand {
    QString Caption; // the view's title in the object menu
    QString Target;  // the file to write: .xlsx, .xls or .csv
    QString User;    // the user name, for an application that asks for a login
};

// Opens the application as the report command does (synchronised data held
// for the run, login checked with the password read from `input`), and
// exports the view the user may open, its columns as the view window shows
// them. 0 when written; 1 on failure (refused login, unknown view, an engine
// or file error); 2 for a wrong call.
int RunExportCommand(const TStartupOptions& options, const TExportCommand& command,
                     QTextStream& input, QTextStream& out, QTextStream& err);
