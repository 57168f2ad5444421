/*
 * Sets up the process-wide state the fuzz targets share: at most one offscreen GUI application,
 * and a fixed clock for the Jet date functions.
 */
#include "FuzzSupport.h"
#include "JetValues.h"

#include <QGuiApplication>

namespace fuzz {

void StartGuiApplication() {
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv); // lives for the whole run
}

void FixClock() {
    jetsql::SetFixedClock(QDateTime(QDate(2026, 1, 20), QTime(10, 30, 15)));
}

} // namespace fuzz
