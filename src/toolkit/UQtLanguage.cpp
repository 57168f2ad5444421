/*
 * Installs Qt's French translations and makes French (France) the default locale while a
 * TQtLanguage lives; its destructor undoes both.
 */
#include "UQtLanguage.h"

#include "ULog.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QLocale TQtLanguage::Locale() {
    return QLocale(QLocale::French, QLocale::France);
}

// The prior default locale is stored before setDefault, so the destructor can restore it.
TQtLanguage::TQtLanguage() : m_previous(QLocale()) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    QLocale::setDefault(Locale());
    // "qt_fr" gathers the catalogues of Qt's modules (qtbase among them).
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(Locale(), QStringLiteral("qt"), QStringLiteral("_"), folder) &&
        QCoreApplication::installTranslator(translator.get())) {
        // Kept only when installed, so the destructor removes exactly the installed translators
        // before they are freed.
        m_translators.push_back(std::move(translator));
    } else {
        // Qt's dialogs and menus then keep their English texts.
        LogLine(QStringLiteral("startup"),
                QStringLiteral("no French translation of Qt in ") + folder);
    }
}

TQtLanguage::~TQtLanguage() {
    for (const auto& translator : m_translators)
        QCoreApplication::removeTranslator(translator.get());
    QLocale::setDefault(m_previous);
}
