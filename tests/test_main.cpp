#include "UErrorBoundary.h"
#include "ULang.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

// The offscreen platform warns about window features it lacks; that noise hides
// the messages that matter.
void FilterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

// Read by the address sanitizer's runtime in a sanitizer build (unused
// otherwise). Full stacks for allocations, so that the leaks below are known
// by their Qt frames.
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}

// Leaks inside Qt that the runtime cannot free:
// - QPdfView keeps its scroller and its page renderer's thread until the end;
// - an exception that crosses Qt's event delivery (the last-resort boundary's
//   test) leaves the mouse event Qt translated and an accessibility entry,
//   since Qt is built without clean-up on unwinding.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:QPdfView::QPdfView\n"
           "leak:QSinglePointEvent::QSinglePointEvent\n"
           "leak:QAccessibleObject::QAccessibleObject\n";
}

int main(int argc, char** argv) {
    qInstallMessageHandler(FilterMessages);
    // Widget tests run on the offscreen platform unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The runtime's application object and reports, so that the tests see the
    // boxes of the store and the script host through the scripted dialog service.
    TRuntimeApplication app(argc, argv);
    TDialogReportsInstaller reports;
    // The built-in language table, as the runtime loads it at start.
    Language().LoadFromFile(QStringLiteral(":/LANG"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
