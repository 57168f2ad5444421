#pragma once

// Opening an application for a command run without any window (a report or an
// export written from the command line).

#include <QString>

class QTextStream;
class TApplicationSession;

// Opens the application as a start does: the resource database checked, the
// data database synchronised and held for the run; then checks the user when
// the application asks for a login (the password is the first line of
// `input`, never an argument). Messages go to `err`. Returns 0 when the
// session is open, otherwise the exit code (1 refused or data unavailable,
// 2 no resource database) with the session closed.
int OpenBatchSession(TApplicationSession& session, const QString& user, QTextStream& input,
                     QTextStream& err);

// A text of the command-line section of the language table.
QString CommandLineMessage(const char* key, std::initializer_list<QString> args = {});
