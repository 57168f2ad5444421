// Translation of Jet statements into SQLite's SQL: a mix of the runtime's own
// statements and authors' view queries, translated again and again, as every
// query and view open does once.
//
// Usage: bench_jet_translate [rounds]

#include "UJetSql.h"

#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // 20,000 rounds by default.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20000;
    // The mix covers parameters, bracketed names, CRLF line breaks, Format, #date# literals, TOP,
    // & concatenation, IIf, UNION, TRANSFORM ... PIVOT and an UPDATE with Date(), so no single
    // construct dominates the figure.
    const QString statements[] = {
        QStringLiteral("SELECT PK_VIEW, QUERY_SQL FROM T_VIEW WHERE PK_VIEW = :PK_VIEW"),
        QStringLiteral("SELECT DISTINCT [FIELD_NAME] FROM [T_FORM_FIELD] WHERE "
                       "[FK_FORM] = :FK_FORM AND [VISIBLE] = true ORDER BY 1 ASC"),
        QStringLiteral("SELECT\r\nCLIENT.[ID],CLIENT.[NOM],Count(COMMANDE.ID),"
                       "Format(Max(COMMANDE.DATE_CDE), \"dd/mm/yyyy\")\r\nFROM CLIENT, "
                       "COMMANDE\r\nWHERE CLIENT.ID = COMMANDE.CLIENT_ID AND CLIENT.NOM "
                       "LIKE 'D%' AND COMMANDE.DATE_CDE >= #1/1/2024#\r\nGROUP BY "
                       "CLIENT.ID, CLIENT.NOM\r\nORDER BY CLIENT.NOM"),
        QStringLiteral("SELECT TOP 10 NOM & ' ' & PRENOM AS Client, IIf(ACTIF, 'oui', "
                       "'non') AS Actif, SOLDE * 1.2 FROM CLIENT WHERE VILLE = 'Paris' "
                       "ORDER BY SOLDE DESC"),
        QStringLiteral("SELECT VILLE FROM CLIENT UNION SELECT NOM FROM VILLE ORDER BY 1"),
        QStringLiteral("TRANSFORM Count(ID) SELECT CLIENT_ID FROM COMMANDE GROUP BY "
                       "CLIENT_ID PIVOT Year(DATE_CDE) IN (2023, 2024)"),
        QStringLiteral("UPDATE CLIENT SET CLIENT.SOLDE = SOLDE + 10 WHERE NE < Date() - 30"),
    };
    // Lower-case column names classed as numeric or text, passed to every translation.
    TColumnClasses classes;
    for (const char* name : {"id", "solde", "ne", "actif", "client_id", "date_cde", "pk_view"})
        classes.insert(QString::fromLatin1(name), TColumnClass::Numeric);
    for (const char* name : {"nom", "prenom", "ville", "query_sql", "field_name"})
        classes.insert(QString::fromLatin1(name), TColumnClass::Text);
    // Each statement alone, then the whole mix.
    for (const QString& s : statements) {
        QElapsedTimer one;
        one.start();
        // The result is thrown away here; only the time per statement is wanted.
        for (int r = 0; r < rounds; ++r)
            TranslateJetSql(s, &classes);
        // Nanoseconds / 1e3 / rounds gives microseconds per translation: 20,000 rounds in 40 ms
        // print 2.00 us. The label is cut to 60 characters.
        std::printf("%7.2f us  %s\n", double(one.nsecsElapsed()) / 1e3 / rounds,
                    s.left(60).toUtf8().constData());
    }
    qsizetype size = 0;
    QElapsedTimer timer;
    timer.start();
    // The statements are interleaved. The lengths of the translated SQL are summed, so every
    // result is used and printed.
    for (int r = 0; r < rounds; ++r)
        for (const QString& s : statements)
            size += TranslateJetSql(s, &classes).Sql.size();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // Seven statements, so 20,000 rounds make 140,000 translations.
    const int count = rounds * int(std::size(statements));
    // ms * 1000 / count turns the total into microseconds per statement.
    std::printf("%d translations in %.1f ms: %.2f us per statement (%lld chars)\n", count, ms,
                ms * 1000.0 / count, static_cast<long long>(size));
    return 0;
}
