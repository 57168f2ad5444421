#pragma once

// Forms without a main window: an application of temporary files whose
// session is opened as the start sequence opens it (no login: every right),
// and form windows built from form sessions in an MDI area of their own.

#include "UForm.h"
#include "USession.h"

#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class QMdiArea;

namespace orv::test {

class TFormApplication {
public:
    // Creates `<name>.res` in `folder` from the metadata schema and
    // `resourceScript`, then opens the session: the resource database, the
    // data database `<name>.db` brought in line with the forms. Fails the test
    // (and leaves the session closed) on error.
    TFormApplication(const QString& folder, const QByteArray& resourceScript,
                     const QString& name = QStringLiteral("Shop"));
    ~TFormApplication();

    TApplicationSession& Session() { return *m_session; }
    QMdiArea* Area() const { return m_area; }
    bool Opened() const { return m_session->ADOConnectionData.Connected(); }

    // Opens form `key` as the main window does (its error shown, null when
    // its definition cannot be built).
    TfrmForm* Open(int key);

private:
    std::unique_ptr<TApplicationSession> m_session;
    std::unique_ptr<QMainWindow> m_frame;
    QMdiArea* m_area = nullptr;
};

} // namespace orv::test
