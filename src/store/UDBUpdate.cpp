#include "UDBUpdate.h"

#include "UControlField.h"
#include "UDatabase.h"
#include "UExceptions.h"
#include "UJetFile.h"
#include "UJetImport.h"
#include "UJetSchema.h"
#include "ULang.h"
#include "ULog.h"
#include "UMessages.h"
#include "UUserReports.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

const char* const TdmDBUpdate::qrySelectTables = "SELECT TABLE_NAME, CAPTION\n"
                                                 "FROM T_FORM\n"
                                                 "ORDER BY NORDER";
const char* const TdmDBUpdate::qrySelectFields =
    "SELECT T_FORM_FIELDS.FIELD_NAME, T_FORM_FIELDS.FIELD_TYPE, T_FORM_FIELDS.CAPTION\n"
    "FROM T_FORM, T_FORM_FIELDS\n"
    "WHERE TABLE_NAME=:TABLE_NAME AND PK_FORM=FK_FORM\n"
    "ORDER BY T_FORM_FIELDS.NORDER";
const char* const TdmDBUpdate::qrySelectIndexes = "SELECT TABLE_NAME, FIELD_NAME\n"
                                                  "FROM T_FORM, T_FORM_FIELDS\n"
                                                  "WHERE PK_FORM=FK_FORM AND AUNIQUE<>0";

namespace {

qsizetype IndexOfNoCase(const QStringList& list, const QString& name) {
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

struct TFieldDef {
    QString Name;
    quint8 Code;
    QString Type;
};

struct TFormDef {
    QString Table;
    QString Caption;
    QList<TFieldDef> Fields;
};

// Whether a statement finds a row.
bool Exists(TConnection& c, const QString& sql) {
    return TStatement(c, sql).Next();
}

QString Quoted(const QString& name) {
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// A name as a refused definition may have left it in the data database: the
// blanks around it and its brackets dropped.
QString LooseName(QString name) {
    name.remove(u'[').remove(u']');
    return name.trimmed();
}

} // namespace

// One statement of the plan of a run.
struct TdmDBUpdate::TStep {
    enum TKind {
        CreateTable,
        RestoreKey,
        AddColumn,
        AlterColumn,
        DropColumn,
        DropIndex,
        DropTable
    };
    enum TMode {
        Execute,    // run; an error stops the run
        TryExecute, // run; an error is ignored
        Record,     // nothing to do: only kept in the list of statements
    };
    TKind Kind;
    TMode Mode;
    QString Jet;
    QString Table;
    QString Column;
    bool LosesData = false; // drops data or changes the type of stored values
};

// The statements of one table, done whole or not at all.
struct TdmDBUpdate::TTablePlan {
    QList<TStep> Steps;
};

TdmDBUpdate::TdmDBUpdate(TConnection& resources, TConnection& data)
    : OnIndexError([](const QString& message) { StoreReports().ReportError(message); }),
      m_resources(resources), m_data(data) {}

void TdmDBUpdate::Change(const char* key, std::initializer_list<QString> args) {
    const QString text = FormatText(Language().SectionText(QStringLiteral("dmDBUpdate"),
                                                           QLatin1String(key), QLatin1String(key)),
                                    args);
    m_changes.append(text);
    LogLine(QStringLiteral("sync"), text);
}

void TdmDBUpdate::Refuse(const QString& form, const QString& table, const QString& field,
                         const char* why) {
    auto text = [](const char* key) {
        return Language().SectionText(QStringLiteral("dmDBUpdate"), QLatin1String(key),
                                      QLatin1String(key));
    };
    const QString reason = text(why);
    const QString line = field.isNull()
                             ? FormatText(text("msgTableRefused"), {form, table, reason})
                             : FormatText(text("msgFieldRefused"), {form, table, field, reason});
    m_refusals.append(line);
    LogLine(QStringLiteral("sync"), line);
}

bool TdmDBUpdate::Run(const QString& jet, bool ignoreErrors, TSchemaDetails* details) {
    m_statements.append(jet);
    try {
        return ExecuteJetDDL(m_data, jet, details) == TSchemaEffect::Changed;
    } catch (const EDatabaseError&) {
        if (!ignoreErrors)
            throw;
        return false;
    }
}

namespace {

const char* NameFaultKey(TNameFault fault) {
    switch (fault) {
    case TNameFault::Empty:
        return "msgNameEmpty";
    case TNameFault::OuterBlank:
        return "msgNameBlank";
    case TNameFault::Bracket:
        return "msgNameBracket";
    case TNameFault::Control:
        return "msgNameControl";
    case TNameFault::Reserved:
        return "msgNameReserved";
    case TNameFault::None:
        break;
    }
    return nullptr;
}

} // namespace

void TdmDBUpdate::Apply(const TStep& step) {
    if (step.Kind == TStep::RestoreKey) {
        if (RestoreKeyColumn(m_data, step.Table))
            Change("msgKeyRestored", {step.Table});
        return;
    }
    if (step.Mode == TStep::Record) {
        m_statements.append(step.Jet);
        return;
    }
    TSchemaDetails details;
    const bool changed = Run(step.Jet, step.Mode == TStep::TryExecute, &details);
    const QString& t = step.Table;
    const QString& f = step.Column;
    switch (step.Kind) {
    case TStep::CreateTable:
        Change("msgTableCreated", {t});
        break;
    case TStep::AddColumn:
        Change(details.CaseRenamed ? "msgColumnRenamed" : "msgColumnAdded", {t, f});
        if (details.Retyped)
            Change("msgColumnAltered", {t, f});
        break;
    case TStep::AlterColumn:
        if (changed)
            Change("msgColumnAltered", {t, f});
        break;
    case TStep::DropColumn:
        if (changed)
            Change(details.KeyRenamed ? "msgKeyRenamed" : "msgColumnDropped", {t, f});
        break;
    case TStep::DropTable:
        Change("msgTableDropped", {t});
        break;
    case TStep::DropIndex:
    case TStep::RestoreKey:
        break;
    }
    if (details.Unconverted > 0)
        Change(details.Unconverted == 1 ? "msgNotConverted1" : "msgNotConverted",
               {QString::number(details.Unconverted), t, f});
}

// Copies the data database beside it with SQLite's online backup, under a
// temporary name renamed once complete, and keeps the last copies only.
void TdmDBUpdate::KeepCopy() {
    const QFileInfo info(m_data.DataSource());
    const QString folder = info.absolutePath() + u'/';
    const QString prefix = info.completeBaseName() + QStringLiteral(".before-sync-");
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = prefix + stamp + suffix;
    for (int n = 2; QFileInfo::exists(folder + name); ++n)
        name = prefix + stamp + u'-' + QString::number(n) + suffix;
    const QString target = folder + name;
    const QString partial = target + QStringLiteral(".partial");
    // Copies cut short by an earlier stop are never used.
    for (const QString& left :
         QDir(folder).entryList(QStringList{prefix + QStringLiteral("*.partial")}, QDir::Files))
        QFile::remove(folder + left);

    QString error;
    if (const auto engine = m_data.Engine(); !engine)
        error = DatabaseMessage("msgNotOpen");
    else
        engine->BackupTo(partial, &error);
    if (error.isEmpty()) {
        QFile written(partial);
        if (!written.rename(target))
            error = written.errorString();
    }
    if (!error.isEmpty()) {
        QFile::remove(partial);
        // Nothing is changed without the copy.
        TConnection::Fail(FormatText(
            Language().SectionText(QStringLiteral("dmDBUpdate"), QStringLiteral("msgCopyFailed")),
            {target, error}));
    }
    m_copy = target;
    Change("msgCopyKept", {target});

    // The last copies are kept, the older ones removed.
    QFileInfoList copies =
        QDir(folder).entryInfoList(QStringList{prefix + u'*' + suffix}, QDir::Files, QDir::NoSort);
    std::sort(copies.begin(), copies.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.lastModified() != b.lastModified() ? a.lastModified() < b.lastModified()
                                                    : a.fileName() < b.fileName();
    });
    for (qsizetype i = 0; i + KeptCopies < copies.size(); ++i)
        QFile::remove(copies[i].absoluteFilePath());
}

void TdmDBUpdate::SynchronizeDataSchema() {
    m_statements.clear();
    m_changes.clear();
    m_refusals.clear();
    m_copy.clear();

    // 0. The data database: a conversion from Jet cut short is finished, a
    // missing file created, a Jet file converted.
    const QString path = m_data.DataSource();
    if (!path.isEmpty() && !m_data.Connected() && FinishJetMigration(path))
        Change("msgJetMigrationFinished", {path});
    if (!path.isEmpty() && !QFileInfo::exists(path))
        CreateDataDatabase(path);
    else if (!path.isEmpty() && IsJetFile(path)) {
        // A data database moved over from Windows becomes an SQLite database once.
        m_data.Close();
        const QString original = MigrateJetDatabase(path);
        Change("msgJetMigrated", {path, original});
    }
    if (!m_data.Connected())
        m_data.Open();

    // 1. The definitions, their names checked once: a name the data database
    // cannot hold as it is written is refused, and its table or column is
    // left as it is.
    QList<TFormDef> forms;
    QStringList sparedTables;
    QHash<QString, QStringList> sparedColumns; // table (upper) -> loose names
    {
        TQuery tables(m_resources);
        tables.SetSQL(QLatin1String(qrySelectTables));
        TQuery fields(m_resources);
        fields.SetSQL(QLatin1String(qrySelectFields));
        for (tables.Open(); !tables.Eof(); tables.Next()) {
            TFormDef form{tables.AsString(0), tables.AsString(1), {}};
            const QString shown = form.Caption.isEmpty() ? form.Table : form.Caption;
            if (const char* fault = NameFaultKey(CheckObjectName(form.Table))) {
                Refuse(shown, form.Table, QString(), fault);
                sparedTables.append(LooseName(form.Table));
                continue;
            }
            QStringList taken;
            QStringList& spared = sparedColumns[form.Table.toUpper()];
            fields.SetParam(QStringLiteral("TABLE_NAME"), form.Table);
            for (fields.Open(); !fields.Eof(); fields.Next()) {
                const auto code = static_cast<quint8>(fields.AsInteger(1));
                if (!IsDataField(code))
                    continue;
                const QString name = fields.AsString(0);
                const char* fault = NameFaultKey(CheckObjectName(name));
                if (!fault && name.compare(u"ID", Qt::CaseInsensitive) == 0)
                    fault = "msgNameKey"; // the key column is never replaced
                if (!fault && IndexOfNoCase(taken, name) >= 0)
                    fault = "msgNameTwice";
                if (fault) {
                    Refuse(shown, form.Table, name, fault);
                    spared.append(LooseName(name));
                    continue;
                }
                taken.append(name);
                form.Fields.append({name, code, SqlColumnType(code)});
            }
            fields.Close();
            forms.append(form);
        }
    }

    // 2. The plan: the statements of each table, and whether one of them
    // loses data.
    QStringList existingTables = m_data.GetTableNames(true);
    QHash<QString, QStringList> indexesOf; // table (upper) -> its index names
    {
        TStatement q(m_data,
                     QStringLiteral("SELECT tbl_name, name FROM sqlite_master WHERE type='index'"));
        while (q.Next())
            indexesOf[q.Text(0).toUpper()].append(q.Text(1));
    }
    auto indexInPlace = [&](const QString& table, const QString& index) {
        const QStringList& names = indexesOf.value(table.toUpper());
        QString found;
        for (const QString& name : names) {
            if (name.compare(index, Qt::CaseInsensitive) == 0)
                return name;
            if (found.isEmpty() && IsIndexNameFor(name, index))
                found = name;
        }
        return found;
    };
    QList<TTablePlan> plans;
    // Unique indexes of unchanged columns, dropped at the end unless their
    // field still asks for one: table, column, index name.
    QList<std::tuple<QString, QString, QString>> pendingIndexDrops;
    bool losesData = false;
    for (const TFormDef& form : forms) {
        const QString& table = form.Table;
        const QString t = JetName(table);
        TTablePlan plan;
        const qsizetype found = IndexOfNoCase(existingTables, table);
        if (found < 0) {
            QStringList lines{QStringLiteral("CREATE TABLE ") + t, QStringLiteral("("),
                              QStringLiteral("ID AUTOINCREMENT NOT NULL ,")};
            for (const TFieldDef& f : form.Fields) {
                lines.append(u'[' + f.Name + QStringLiteral("] ") + f.Type);
                lines.append(QStringLiteral(","));
            }
            lines.append(QStringLiteral("PRIMARY KEY (ID)"));
            lines.append(QStringLiteral(")"));
            plan.Steps.append(
                {TStep::CreateTable, TStep::Execute, lines.join(u'\n'), table, QString()});
            plans.append(plan);
            continue;
        }
        existingTables.removeAt(found);
        const QList<TColumnInfo> columns = m_data.GetColumns(table);
        QStringList columnNames;
        for (const TColumnInfo& c : columns) {
            columnNames.append(c.Name);
            // A key an earlier run turned into a plain column comes back.
            if (c.Name == u"ID" && !(c.PrimaryKey && ClassifyDeclaredType(c.DeclaredType) ==
                                                         TColumnDataType::Integer32))
                plan.Steps.append({TStep::RestoreKey, TStep::Execute, QString(), table, c.Name});
        }
        auto holdsData = [&](const QString& column) {
            return Exists(m_data, QStringLiteral("SELECT 1 FROM %1 WHERE %2 IS NOT NULL LIMIT 1")
                                      .arg(Quoted(table), Quoted(column)));
        };
        for (const TFieldDef& f : form.Fields) {
            enum { Same, Changed, Missing } state = Missing;
            QString storedType;
            const qsizetype at = IndexOfNoCase(columnNames, f.Name);
            if (at >= 0) {
                columnNames.removeAt(at);
                for (const TColumnInfo& c : columns)
                    if (c.Name == f.Name) {
                        const quint8 cls = FieldTypeOfColumn(ClassifyDeclaredType(c.DeclaredType));
                        state = cls == f.Code ? Same : Changed;
                        storedType = c.DeclaredType;
                        break;
                    }
            }
            // A changed class over the same stored type (a list over a text
            // column, say) changes nothing.
            const bool retype =
                state == Changed && !SameDeclaredType(storedType, DataColumnType(f.Type));
            if (state != Missing) {
                // The index of a field made unique before; step 4 makes it
                // again. An index left in place on a column kept as it is is
                // only dropped at the end if step 4 does not ask for it.
                const QString index = table + u'_' + f.Name;
                const QString drop =
                    QStringLiteral("DROP INDEX ") + JetName(index) + QStringLiteral(" ON ") + t;
                const QString inPlace = indexInPlace(table, index);
                if (!inPlace.isEmpty() && !retype)
                    pendingIndexDrops.append({table, f.Name, index});
                plan.Steps.append({TStep::DropIndex,
                                   inPlace.isEmpty() || !retype ? TStep::Record : TStep::TryExecute,
                                   drop, table, f.Name});
            }
            if (state == Missing) {
                TStep add{TStep::AddColumn, TStep::Execute,
                          QStringLiteral("ALTER TABLE ") + t + QStringLiteral("\nADD COLUMN \n[") +
                              f.Name + QStringLiteral("] ") + f.Type,
                          table, f.Name};
                // A column there under another letter case is renamed, and
                // rebuilt when its type changes too.
                for (const TColumnInfo& c : columns)
                    if (c.Name.compare(f.Name, Qt::CaseInsensitive) == 0 &&
                        !SameDeclaredType(c.DeclaredType, DataColumnType(f.Type)))
                        add.LosesData = holdsData(c.Name);
                plan.Steps.append(add);
            } else if (state == Changed) {
                plan.Steps.append({TStep::AlterColumn, retype ? TStep::Execute : TStep::Record,
                                   QStringLiteral("ALTER TABLE ") + t +
                                       QStringLiteral("\nALTER COLUMN \n[") + f.Name +
                                       QStringLiteral("] ") + f.Type,
                                   table, f.Name, retype && holdsData(f.Name)});
            }
        }
        const QStringList& spared = sparedColumns.value(table.toUpper());
        for (const QString& column : columnNames) {
            if (column == u"ID")
                continue;
            bool key = false;
            for (const TColumnInfo& c : columns)
                if (c.Name == column)
                    key = c.PrimaryKey &&
                          ClassifyDeclaredType(c.DeclaredType) == TColumnDataType::Integer32;
            // The column of a refused field keeps its data; an integer key is
            // renamed ID by the dialect, never dropped.
            if (!key && IndexOfNoCase(spared, column) >= 0)
                continue;
            plan.Steps.append({TStep::DropColumn, TStep::Execute,
                               QStringLiteral("ALTER TABLE ") + t +
                                   QStringLiteral(" DROP COLUMN [") + column + u']',
                               table, column, !key && holdsData(column)});
        }
        plans.append(plan);
    }
    // 3. Tables and stored views that no form names.
    TTablePlan drops;
    for (const QString& table : existingTables) {
        if (IndexOfNoCase(sparedTables, LooseName(table)) >= 0)
            continue; // the table of a refused form keeps its data
        const bool isTable = m_data.GetTableNames(false).contains(table);
        drops.Steps.append(
            {TStep::DropTable, TStep::Execute, QStringLiteral("DROP TABLE ") + JetName(table),
             table, QString(),
             isTable &&
                 Exists(m_data, QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(Quoted(table)))});
    }
    for (const TTablePlan& plan : plans)
        for (const TStep& step : plan.Steps)
            losesData = losesData || step.LosesData;
    for (const TStep& step : drops.Steps)
        losesData = losesData || step.LosesData;

    // A run that loses data keeps a copy of the file as it was first.
    if (losesData)
        KeepCopy();

    // The whole run is one transaction, each table's changes a savepoint in it:
    // a stopping error undoes that table's changes, keeps the tables done
    // before it and is raised; a kill leaves the file as before the run.
    TWriteScope run(m_data, TWriteScope::TUncommitted::Keep);
    for (const TTablePlan& plan : plans) {
        TWriteScope transaction(m_data);
        for (const TStep& step : plan.Steps)
            Apply(step);
        transaction.Commit();
    }
    for (const TStep& step : drops.Steps) {
        TWriteScope transaction(m_data);
        Apply(step);
        transaction.Commit();
    }

    // 4. The unique indexes: one per unique field, kept when the table already
    // has it (under whatever name), else made.
    QSet<QString> wanted;
    TQuery unique(m_resources);
    unique.SetSQL(QLatin1String(qrySelectIndexes));
    for (unique.Open(); !unique.Eof(); unique.Next()) {
        const QString table = unique.AsString(0);
        const QString field = unique.AsString(1);
        if (CheckObjectName(table) != TNameFault::None ||
            CheckObjectName(field) != TNameFault::None ||
            field.compare(u"ID", Qt::CaseInsensitive) == 0)
            continue; // refused above
        const QString index = table + u'_' + field;
        const QString create = QStringLiteral("CREATE UNIQUE INDEX ") + JetName(index) +
                               QStringLiteral("\nON ") + JetName(table) + QStringLiteral("\n(") +
                               JetName(field) + u')';
        wanted.insert(table.toUpper() + u'\n' + field.toUpper());
        if (!UniqueIndexOn(m_data, table, field).isEmpty()) {
            m_statements.append(create); // in place over the same values
            continue;
        }
        try {
            TWriteScope attempt(m_data);
            Run(create);
            attempt.Commit();
            Change("msgIndexCreated", {index});
        } catch (const EDatabaseError& e) {
            LogLine(QStringLiteral("sync"), e.message());
            if (OnIndexError)
                OnIndexError(e.message() + u'\n' + table + u' ' + field);
        }
    }
    // Indexes of fields no longer unique.
    for (const auto& [table, column, index] : pendingIndexDrops) {
        if (wanted.contains(table.toUpper() + u'\n' + column.toUpper()))
            continue;
        if (Run(QStringLiteral("DROP INDEX ") + JetName(index) + QStringLiteral(" ON ") +
                    JetName(table),
                true))
            Change("msgIndexDropped", {index});
    }
    run.Commit();
}
