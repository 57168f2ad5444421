#pragma once

#include <QLocale>
#include <QString>
#include <memory>
#include <vector>

class QTranslator;

// Qt's own texts (the standard dialogs, the context menus of text controls,
// the calendar) and the regional settings of dates and numbers follow the
// language table, which is French: Qt's French translations are installed and
// the default locale is French (France), whatever the system's locale. Held by
// the program for its whole run; undone when it goes.
class TQtLanguage {
public:
    TQtLanguage();
    ~TQtLanguage();
    TQtLanguage(const TQtLanguage&) = delete;
    TQtLanguage& operator=(const TQtLanguage&) = delete;

    // The locale of the runtime's regional settings.
    static QLocale Locale();
    // Whether Qt's French translations were found and installed.
    bool Translated() const { return !m_translators.empty(); }

private:
    QLocale m_previous;
    std::vector<std::unique_ptr<QTranslator>> m_translators;
};
