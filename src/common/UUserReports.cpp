/*
 * Keeps one process-wide pointer each for the store's and the script host's reporters, and falls
 * back to a single logging object when none is installed. The setters swap the pointer and return
 * the old one, so a caller can put it back later. Nothing here owns what is installed.
 */
#include "UUserReports.h"

#include "ULog.h"

namespace {

// Used while no shell is there: reports go to the log only.
class TLoggedReports : public IStoreReports, public IScriptReports {
public:
    void ReportError(const QString& text) override { LogLine(QStringLiteral("error"), text); }
    // Returning false keeps the over-long script running, since no one can answer.
    bool AskStopScript(const QString& question) override {
        LogLine(QStringLiteral("script"), question + QStringLiteral(" (unanswered)"));
        return false;
    }
    TMsgResult ScriptMessage(const QString& text, TMsgKind kind) override {
        LogLine(QStringLiteral("script"), text);
        // Confirmations and questions get No; every other kind gets Ok.
        return kind == TMsgKind::Confirmation || kind == TMsgKind::Question ? TMsgResult::No
                                                                            : TMsgResult::Ok;
    }
};

// A function-local static, built on first use, serves both interfaces.
TLoggedReports& Logged() {
    static TLoggedReports reports;
    return reports;
}

IStoreReports* g_store = nullptr;
IScriptReports* g_script = nullptr;

} // namespace

IStoreReports& StoreReports() {
    return g_store ? *g_store : Logged();
}

IScriptReports& ScriptReports() {
    return g_script ? *g_script : Logged();
}

// The previous pointer is returned so the caller can restore it.
IStoreReports* SetStoreReports(IStoreReports* reports) {
    IStoreReports* previous = g_store;
    g_store = reports;
    return previous;
}

IScriptReports* SetScriptReports(IScriptReports* reports) {
    IScriptReports* previous = g_script;
    g_script = reports;
    return previous;
}
