#include "UCommand.h"
#include "UDialogs.h"
#include "UErrorBoundary.h"
#include "UExceptions.h"
#include "ULang.h"

#include <QEventLoop>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class ErrorBoundaryTest : public ::testing::Test {
protected:
    void SetUp() override { previous = SetDialogService(&dialogs); }
    void TearDown() override { SetDialogService(previous); }

    TScriptedDialogService dialogs;
    IDialogService* previous = nullptr;
};

struct TThrowCase {
    const char* name;
    std::function<void()> raise;
    QStringList shown; // the error boxes expected
};

QList<TThrowCase> ThrowCases() {
    return {
        {"runtime error",
         [] { throw ERuntimeError(QStringLiteral("Champ obligatoire")); },
         {QStringLiteral("Champ obligatoire")}},
        {"database error",
         [] { throw EDatabaseError(QStringLiteral("table verrouillée")); },
         {QStringLiteral("table verrouillée")}},
        {"standard exception",
         [] { throw std::runtime_error("bad_alloc here"); },
         {QStringLiteral("bad_alloc here")}},
        {"abort", [] { throw EAbort(); }, {}},
        {"anything else",
         [] { throw 42; },
         {Language().SectionText(QStringLiteral("frmMain"), QStringLiteral("msgUnexpectedError"))}},
    };
}

// A slot that throws, run by the real event loop: the application object
// shows the error and the loop goes on with the next events.
TEST_F(ErrorBoundaryTest, ExceptionEscapingASlotIsShownAndTheProgramGoesOn) {
    ASSERT_NE(dynamic_cast<TRuntimeApplication*>(QCoreApplication::instance()), nullptr);
    for (const TThrowCase& c : ThrowCases()) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        QObject receiver;
        QEventLoop loop;
        bool after = false;
        QTimer::singleShot(0, &receiver, c.raise);
        QTimer::singleShot(0, &receiver, [&] {
            after = true;
            loop.quit();
        });
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_TRUE(after);
        EXPECT_EQ(dialogs.Texts(), c.shown);
        for (const auto& record : dialogs.Records())
            EXPECT_EQ(record.Kind, TMsgKind::Error);
    }
}

// A click whose handler throws: shown once, the button stays usable.
TEST_F(ErrorBoundaryTest, ClickWhoseHandlerThrowsIsShownAndTheButtonWorksAgain) {
    QPushButton button(QStringLiteral("Valider"));
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        if (++clicks == 1)
            throw ERuntimeError(QStringLiteral("Refusé"));
    });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(dialogs.Texts(), QStringList{QStringLiteral("Refusé")});
}

// The command helper shows what a command raises, as the boundary does, and
// tells whether the command ran to its end.
TEST_F(ErrorBoundaryTest, RunCommandShowsWhatTheCommandRaises) {
    for (const TThrowCase& c : ThrowCases()) {
        if (c.name == std::string_view("anything else"))
            continue; // not a failure of a command: left to the application object
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        EXPECT_FALSE(RunCommand(c.raise));
        EXPECT_EQ(dialogs.Texts(), c.shown);
    }
    dialogs.Clear();
    EXPECT_TRUE(RunCommand([] {}));
    EXPECT_TRUE(dialogs.Texts().isEmpty());
}

// The store and the script host reach the user only through the reports the
// shell installs; without them nothing is shown and a script goes on.
TEST_F(ErrorBoundaryTest, StoreAndScriptReportsGoThroughTheInstalledDialogs) {
    StoreReports().ReportError(QStringLiteral("index unique"));
    dialogs.QueueAnswer(TMsgResult::Yes);
    EXPECT_TRUE(ScriptReports().AskStopScript(QStringLiteral("arrêter ?")));
    EXPECT_EQ(ScriptReports().ScriptMessage(QStringLiteral("Terminé"), TMsgKind::Information),
              TMsgResult::Ok);
    ASSERT_EQ(dialogs.Records().size(), 3);
    EXPECT_EQ(dialogs.Records()[0].Kind, TMsgKind::Error);
    EXPECT_EQ(dialogs.Records()[1].Kind, TMsgKind::Confirmation);
    EXPECT_EQ(dialogs.Texts(),
              (QStringList{QStringLiteral("index unique"), QStringLiteral("arrêter ?"),
                           QStringLiteral("Terminé")}));

    dialogs.Clear();
    IStoreReports* store = SetStoreReports(nullptr);
    IScriptReports* script = SetScriptReports(nullptr);
    StoreReports().ReportError(QStringLiteral("index unique"));
    dialogs.QueueAnswer(TMsgResult::Yes);
    EXPECT_FALSE(ScriptReports().AskStopScript(QStringLiteral("arrêter ?")));
    SetStoreReports(store);
    SetScriptReports(script);
    EXPECT_TRUE(dialogs.Records().isEmpty());
}

} // namespace
