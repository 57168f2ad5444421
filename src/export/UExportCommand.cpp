/*
 * Runs a view export from the command line. The arguments are checked, a batch session is opened,
 * and the view is found by its caption among the entries the login may open. Its query is prepared
 * and opened, then titled and typed column by column before ExportToFile writes it. Every exit
 * after the session opens closes the session, and the function returns 0, 1 or 2.
 */
#include "UExportCommand.h"

#include "UBatchSession.h"
#include "UCatalogue.h"
#include "UExceptions.h"
#include "UExport.h"
#include "UIView.h"
#include "UJetSchema.h"
#include "USession.h"
#include "UViewQuery.h"

#include <QFileInfo>
#include <QHash>
#include <QTextStream>

namespace {

// The key of the view of that title among those the login may open; 0 when none.
int ViewKey(TApplicationSession& session, const QString& caption) {
    // The object menu is filtered by the login's rights and current profile. Type 1 entries are
    // views; the first exact, case-sensitive caption match wins.
    const QList<TObjectMenuEntry> entries =
        session.Catalogue().ObjectMenu(session.Login.AllRights, session.Login.CurrentProfile);
    for (const TObjectMenuEntry& entry : entries)
        if (entry.Type == 1 && entry.Caption == caption)
            return entry.Key;
    return 0;
}

// The view's columns as its window shows them: titled by their captions, the
// ID column hidden, typed by the table column they name or else by the engine.
void DescribeColumns(TViewQuerySource& source, TViewQuery& query, const QList<TFieldInfo>& infos) {
    // Caches each table's column list, so the engine is asked once per table.
    QHash<QString, QList<TColumnInfo>> tables;
    // Strips one pair of enclosing brackets: " [Orders] " becomes "Orders".
    const auto unbracketed = [](QString name) {
        name = name.trimmed();
        if (name.startsWith(u'[') && name.endsWith(u']'))
            name = name.mid(1, name.size() - 2);
        return name;
    };
    // Field infos pair with columns by position; extra entries on either side are ignored.
    for (int i = 0; i < source.Columns.size() && i < infos.size(); ++i) {
        TExportColumn& column = source.Columns[i];
        const TFieldInfo& info = infos[i];
        column.Title = info.Caption;
        column.Visible = info.FieldName != u"ID";
        const QString table = unbracketed(info.TableName);
        if (table.isEmpty())
            continue;
        if (!tables.contains(table)) {
            try {
                tables.insert(table, query.Connection().GetColumns(table));
            } catch (const ERuntimeError&) {
                // A failed lookup caches an empty list, so the table is not asked again and its
                // columns keep the engine's types.
                tables.insert(table, {});
            }
        }
        const QString field = unbracketed(info.FieldName);
        // Names match ignoring case. A declared type classified as Other leaves the engine's type
        // in place.
        for (const TColumnInfo& c : tables.value(table))
            if (c.Name.compare(field, Qt::CaseInsensitive) == 0) {
                const TColumnDataType type = ClassifyDeclaredType(c.DeclaredType);
                if (type != TColumnDataType::Other)
                    column.Type = type;
            }
    }
}

} // namespace

int RunExportCommand(const TStartupOptions& options, const TExportCommand& command,
                     QTextStream& input, QTextStream& out, QTextStream& err) {
    // The suffix is lowered first, so "Out.XLSX" is accepted.
    const QString suffix = QFileInfo(command.Target).suffix().toLower();
    if (command.Caption.isEmpty() || command.Target.isEmpty() ||
        (suffix != u"xlsx" && suffix != u"xls" && suffix != u"csv")) {
        err << CommandLineMessage("msgExportUsage") << Qt::endl;
        return 2;
    }
    TApplicationSession session(options);
    try {
        // A non-zero code from opening the session is returned unchanged.
        if (const int code = OpenBatchSession(session, command.User, input, err); code != 0)
            return code;
        const int key = ViewKey(session, command.Caption);
        // A key of 0 skips the catalogue, so an unknown caption and a view without SQL give the
        // same message.
        const std::optional<QString> sql =
            key == 0 ? std::nullopt : session.Catalogue().ViewQuery(key);
        if (!sql) {
            err << CommandLineMessage("msgUnknownView", {command.Caption}) << Qt::endl;
            session.Close();
            return 1;
        }
        QList<TFieldInfo> infos;
        TViewQuery query(session.ADOConnectionData);
        // PrepareViewQuery fills the field infos that DescribeColumns reads after the query opens.
        query.SetSQL(PrepareViewQuery(*sql, &infos));
        query.Open();
        TViewQuerySource source(query);
        DescribeColumns(source, query, infos);
        // The printed row count is read from the query after the export.
        const QString written = ExportToFile(source, command.Target);
        out << CommandLineMessage("msgExportWritten", {written, QString::number(query.rowCount())})
            << Qt::endl;
        query.Close();
        session.Close();
        return 0;
    } catch (const ERuntimeError& e) {
        err << e.message() << Qt::endl;
        session.Close();
        return 1;
    }
}
