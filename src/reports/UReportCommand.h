#pragma once

// Writes a report to a PDF file without any window, from the command line.

#include <QString>

class QTextStream;
struct TStartupOptions;

struct TReportCommand {
    QString Caption; // the report's title in the object menu
    QString Target;  // the PDF file to write
    QString User;    // the user name, for an application that asks for a login
};

// Opens the application as a start does (the resource database checked, the
// data database synchronised and held for the run), checks the user when the
// application asks for a login (the password is the first line of `input`,
// never an argument), and writes the report the user may open to the target
// file. Messages go to `err`. 0 when written; 1 on failure (refused login,
// unknown report, no rows, an engine or file error); 2 for a wrong call.
int RunReportCommand(const TStartupOptions& options, const TReportCommand& command,
                     QTextStream& input, QTextStream& out, QTextStream& err);
