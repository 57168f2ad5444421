/*
 * Builds an application for form tests. It writes a resource database from a script, opens a
 * session on it as the start sequence does, and shows a main window whose MDI area receives the
 * form windows that Open builds from form sessions.
 */
#include "TestFormSupport.h"

#include "TestSupport.h"
#include "UExceptions.h"

#include <QMdiArea>
#include <gtest/gtest.h>

namespace orv::test {

TFormApplication::TFormApplication(const QString& folder, const QByteArray& resourceScript,
                                   const QString& name) {
    const QString res = folder + u'/' + name + QStringLiteral(".res");
    CreateResourceDatabase(res, resourceScript);
    TStartupOptions options;
    options.ExecutablePath = folder + u'/' + name;
    options.ResourceArgument = res;
    m_session = std::make_unique<TApplicationSession>(options);
    m_frame = std::make_unique<QMainWindow>();
    m_area = new QMdiArea(m_frame.get());
    m_frame->setCentralWidget(m_area);
    m_frame->resize(1024, 700);
    m_frame->show();
    // An ERuntimeError in any opening step is reported as a test failure instead of escaping, and
    // the steps after it do not run.
    try {
        m_session->LocateResources();
        m_session->OpenResources();
        m_session->LocateData(QStringLiteral("Shared"));
        m_session->SynchronizeAndOpenData();
    } catch (const ERuntimeError& e) {
        ADD_FAILURE() << e.message().toStdString();
    }
}

// The main window goes first so that its form windows let go of the tables before the session
// closes the connections.
TFormApplication::~TFormApplication() {
    // The windows let go of the tables before the connections close.
    m_frame.reset();
    m_session->Close();
}

TfrmForm* TFormApplication::Open(int key) {
    return OpenFormInArea(*m_area, std::make_unique<TFormSession>(*m_session, key),
                          QString::number(key));
}

} // namespace orv::test
