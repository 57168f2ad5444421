/*
 * Checks that while a TQtLanguage object lives, Qt's built-in widget texts, its file dialog, the
 * calendar and the default locale's dates and numbers are French. Once the object is destroyed,
 * the default locale and English texts return.
 */
#include "UQtLanguage.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDate>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextCharFormat>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Collects a menu's captions without separators. Each ampersand mnemonic is removed and any
// shortcut after a tab is cut off, so "&Undo\tCtrl+Z" reads "Undo".
QStringList ActionTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts.append(action->text().remove(u'&').section(u'\t', 0, 0));
    return texts;
}

} // namespace

// Qt's own texts and the regional settings are French whatever the system's
// locale; both go back when the runtime lets them go.
TEST(QtLanguage, QtTextsDatesAndNumbersAreFrench) {
    // The default is set to C first, so the check after the block proves that the language object
    // put back what it found and not the system's locale.
    QLocale::setDefault(QLocale::c());
    {
        TQtLanguage language;
        ASSERT_TRUE(language.Translated()) << "Qt's French translations are missing";

        QLineEdit edit;
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        const QStringList texts = ActionTexts(menu.get());
        EXPECT_TRUE(texts.contains(QStringLiteral("Annuler"))) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("Coller"))) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("Tout sélectionner")))
            << texts.join(u'|').toStdString();

        // The picture dialog of forms: Qt's own file dialog.
        QFileDialog dialog(nullptr, QString(), QString(), QStringLiteral("Tous (*.png)"));
        // The non-native dialog is built from Qt widgets, so its labels and buttons can be found
        // as children.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        QStringList labels;
        for (QLabel* label : dialog.findChildren<QLabel*>())
            labels.append(label->text());
        EXPECT_TRUE(labels.contains(QStringLiteral("Voir dans :")))
            << labels.join(u'|').toStdString();
        QStringList buttons;
        for (QPushButton* button :
             dialog.findChild<QDialogButtonBox*>()->findChildren<QPushButton*>())
            buttons.append(button->text().remove(u'&'));
        EXPECT_TRUE(buttons.contains(QStringLiteral("Ouvrir"))) << buttons.join(u'|').toStdString();
        EXPECT_TRUE(buttons.contains(QStringLiteral("Annuler")))
            << buttons.join(u'|').toStdString();

        // The calendar of date fields: French months, weeks from Monday.
        QCalendarWidget calendar;
        // Qt numbers months from 1, so 3 asks for March.
        EXPECT_EQ(calendar.locale().monthName(3), QStringLiteral("mars"));
        EXPECT_EQ(calendar.firstDayOfWeek(), Qt::Monday);

        EXPECT_EQ(QLocale().toString(QDate(2021, 3, 5), QLocale::ShortFormat),
                  QStringLiteral("05/03/2021"));
        // The no-break spaces French formats may use as group separators are removed, so 1234.5
        // compares as "1234,5".
        EXPECT_EQ(QLocale().toString(1234.5, 'f', 1).remove(QChar(0x202F)).remove(QChar(0xA0)),
                  QStringLiteral("1234,5"));
    }
    EXPECT_EQ(QLocale(), QLocale::c());
    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    EXPECT_TRUE(ActionTexts(menu.get()).contains(QStringLiteral("Undo")));
}
