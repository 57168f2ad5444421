/*
 * Translates Jet DDL text into SQLite statements on a TConnection. Lex cuts the text into tokens,
 * and TParser walks them with a cursor. ExecuteJetDDL picks CreateTable, AlterTable, or its own
 * index and DROP code from the leading words. Column types pass through DataColumnType and
 * DataColumnDefinition, and ClassifyDeclaredType sorts declared types into classes. A column
 * change that SQLite's ALTER TABLE cannot make goes through RebuildTable, which recreates the
 * table, copies every row, and restores its indexes and AUTOINCREMENT counter. Further helpers
 * promote a column to the integer key, resolve Jet index names against SQLite's file-wide index
 * names ("name~n"), and check or bracket object names.
 */
#include "UJetSchema.h"

#include "UDatabase.h"
#include "UExceptions.h"
#include "UMessages.h"

namespace {

// --- A small lexer for DDL statements --------------------------------------

enum class TKind { Word, Name, Number, Symbol };

// Kind keeps a bare word apart from a bracketed or quoted name, and only Word tokens are matched
// as keywords, so "[Select]" never acts as one.
struct TToken {
    TKind Kind;
    QString Text; // a name without its brackets or quotes
};

// Example: `CREATE TABLE [My T] (a TEXT(50))` gives Word CREATE, Word TABLE, Name "My T", Symbol
// "(", Word a, Word TEXT, Symbol "(", Number 50, Symbol ")", Symbol ")". Whitespace only separates
// tokens.
QList<TToken> Lex(const QString& s) {
    QList<TToken> out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'[') {
            // A bracketed name ends at the first ']' and has no escape. An unclosed bracket takes
            // the rest of the text, and i = n + 1 then ends the loop.
            const qsizetype close = s.indexOf(u']', i + 1);
            const qsizetype end = close < 0 ? n : close;
            out.append({TKind::Name, s.mid(i + 1, end - i - 1)});
            i = end + 1;
        } else if (c == u'"' || c == u'`') {
            QString name;
            ++i;
            while (i < n) {
                if (s[i] == c) {
                    // A doubled quote inside the name stands for one quote character: "a""b" gives
                    // a"b. An unterminated quote takes the rest of the text as the name.
                    if (i + 1 < n && s[i + 1] == c) {
                        name += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                name += s[i++];
            }
            out.append({TKind::Name, name});
        } else if (c.isLetter() || c == u'_') {
            const qsizetype start = i;
            // A '$' may follow the first character of a word but cannot start one.
            while (i < n && (s[i].isLetterOrNumber() || s[i] == u'_' || s[i] == u'$'))
                ++i;
            out.append({TKind::Word, s.mid(start, i - start)});
        } else if (c.isDigit()) {
            const qsizetype start = i;
            // Digits and dots are taken greedily, so "1.2.3" is one Number. TakeName never accepts
            // a Number.
            while (i < n && (s[i].isDigit() || s[i] == u'.'))
                ++i;
            out.append({TKind::Number, s.mid(start, i - start)});
        } else {
            // Every other character, such as '(', ',', ')' or ';', becomes its own one-character
            // Symbol.
            out.append({TKind::Symbol, QString(c)});
            ++i;
        }
    }
    return out;
}

// Cursor over the tokens of one statement. Peek gives nullptr past the end, and each Take method
// advances only when it matches, so callers can try alternatives in turn.
class TParser {
public:
    explicit TParser(const QString& text) : m_tokens(Lex(text)) {}

    bool AtEnd() const { return m_pos >= m_tokens.size(); }
    const TToken* Peek(qsizetype ahead = 0) const {
        return m_pos + ahead < m_tokens.size() ? &m_tokens[m_pos + ahead] : nullptr;
    }
    // Matches only Word tokens, without regard to letter case, at `ahead` tokens past the cursor.
    bool PeekWord(const char* word, qsizetype ahead = 0) const {
        const TToken* t = Peek(ahead);
        return t && t->Kind == TKind::Word &&
               t->Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool TakeWord(const char* word) {
        if (!PeekWord(word))
            return false;
        ++m_pos;
        return true;
    }
    bool TakeSymbol(QChar symbol) {
        const TToken* t = Peek();
        if (!t || t->Kind != TKind::Symbol || t->Text != symbol)
            return false;
        ++m_pos;
        return true;
    }
    // A table, column or index name: a bare word or a bracketed or quoted name.
    bool TakeName(QString& name) {
        const TToken* t = Peek();
        if (!t || (t->Kind != TKind::Word && t->Kind != TKind::Name))
            return false;
        name = t->Text;
        ++m_pos;
        return true;
    }
    // The rest of a column definition up to a top-level comma or closing
    // parenthesis: its type text and whether it says NOT NULL.
    void TakeType(QString& type, bool& notNull) {
        // Example: DECIMAL ( 10 , 2 ) NOT NULL gives type "DECIMAL(10,2)" with notNull set. The
        // comma at depth 1 stays in the type, and words are joined by one space but symbols get
        // none. notNull is only ever set here, so the caller must start it false.
        int depth = 0;
        bool lastWasWord = false;
        while (const TToken* t = Peek()) {
            if (t->Kind == TKind::Symbol) {
                if (t->Text == u"(")
                    ++depth;
                else if (t->Text == u")") {
                    // A ')' at depth 0 closes the column list. It is left for the caller, as is a
                    // top-level ','.
                    if (depth == 0)
                        break;
                    --depth;
                } else if (t->Text == u"," && depth == 0)
                    break;
                type += t->Text;
                lastWasWord = false;
                ++m_pos;
                continue;
            }
            // NOT NULL at the top level is taken out of the type text and reported through
            // notNull.
            if (depth == 0 && PeekWord("NOT") && PeekWord("NULL", 1)) {
                notNull = true;
                m_pos += 2;
                continue;
            }
            // A lone NULL (nullable) is dropped, since a column is nullable by default.
            if (depth == 0 && PeekWord("NULL")) {
                ++m_pos;
                continue;
            }
            if (lastWasWord)
                type += u' ';
            type += t->Text;
            lastWasWord = true;
            ++m_pos;
        }
    }

private:
    QList<TToken> m_tokens;
    qsizetype m_pos = 0;
};

// --- Helpers on the connection ---------------------------------------------

QString Quote(const QString& name) {
    // Embedded quotes are doubled: a"b becomes "a""b", which is safe as an SQLite identifier.
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

void Exec(TConnection& c, const QString& sql) {
    TStatement(c, sql).Execute();
}

// A statement with its parameters bound in order.
TStatement Bound(TConnection& c, const QString& sql, const QVariantList& params = {}) {
    TStatement q(c, sql);
    for (qsizetype i = 0; i < params.size(); ++i)
        q.Bind(int(i + 1), params[i]);
    return q;
}

// The first value of the first row; raises EDatabaseError when there is none.
QVariant Scalar(TConnection& c, const QString& sql) {
    TStatement q(c, sql);
    if (!q.Next())
        TConnection::Fail(DatabaseMessage("msgDataSetEmpty"));
    return q.Value(0);
}

// Marked noreturn, so callers can end a branch with it and need no value after it. The message
// shows the statement with its whitespace collapsed.
[[noreturn]] void Malformed(const QString& jet) {
    TConnection::Fail(QStringLiteral("syntax error in DDL statement: ") + jet.simplified());
}

struct TExistingColumn {
    QString Name;
    QString Type;
    bool NotNull = false;
    QVariant Default;
    int PrimaryKey = 0;
};

// The columns in table order, as the rebuild recreates them.
QList<TExistingColumn> ColumnsOf(TConnection& c, const QString& table) {
    TStatement q = Bound(
        c,
        QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"),
        {table});
    QList<TExistingColumn> columns;
    while (q.Next())
        columns.append({q.Text(0), q.Text(1), q.Integer(2) != 0, q.Value(3), int(q.Integer(4))});
    return columns;
}

// The name and kind ("table", "view", "index") of a schema object, found
// without regard to letter case; empty when there is none.
QPair<QString, QString> SchemaObject(TConnection& c, const QString& name) {
    TStatement q =
        Bound(c, QStringLiteral("SELECT name, type FROM sqlite_master WHERE name=? COLLATE NOCASE"),
              {name});
    if (!q.Next())
        return {};
    return {q.Text(0), q.Text(1)};
}

// These four classes are the ones declared with COLLATE NOCASE.
bool IsTextual(const QString& declared) {
    switch (ClassifyDeclaredType(declared)) {
    case TColumnDataType::OneByteText:
    case TColumnDataType::WideText:
    case TColumnDataType::Memo:
    case TColumnDataType::WideMemo:
        return true;
    default:
        return false;
    }
}

// The declaration of an existing column as the rebuilt table repeats it.
QString ColumnDeclaration(const TExistingColumn& column, const QString& type, bool autoIncrement) {
    QString d = Quote(column.Name);
    if (column.PrimaryKey == 1 && type.compare(u"INTEGER", Qt::CaseInsensitive) == 0) {
        d += autoIncrement ? QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT")
                           : QStringLiteral(" INTEGER PRIMARY KEY");
    } else if (!type.isEmpty()) {
        d += u' ' + type;
        if (IsTextual(type))
            d += QStringLiteral(" COLLATE NOCASE");
    }
    if (column.NotNull)
        d += QStringLiteral(" NOT NULL");
    if (!column.Default.isNull())
        d += QStringLiteral(" DEFAULT ") + column.Default.toString();
    return d;
}

// Rebuilds a table the SQLite way: a new table with the columns changed, every
// row copied, the old table replaced, its indexes and key counter restored.
// `newTypes` maps a column name (exact) to its new declared type; `dropped`
// names a column left out.
// The kind of conversion JETRETYPE makes for a column changing from one
// declared type to another; empty when the values stay as they are.
QString RetypeKind(const QString& from, const QString& to) {
    const TColumnDataType target = ClassifyDeclaredType(to);
    if (target == ClassifyDeclaredType(from))
        return {};
    switch (target) {
    case TColumnDataType::Integer32:
    case TColumnDataType::Integer16:
        return QStringLiteral("integer");
    case TColumnDataType::Currency:
        return QStringLiteral("currency");
    case TColumnDataType::DateTime:
        return QStringLiteral("date");
    case TColumnDataType::Boolean:
        return QStringLiteral("bit");
    case TColumnDataType::OneByteText:
    case TColumnDataType::WideText:
    case TColumnDataType::Memo:
    case TColumnDataType::WideMemo:
        return IsTextual(from) ? QString() : QStringLiteral("text");
    default:
        return {};
    }
}

// Reads every fact about the old table first: its columns, whether its CREATE text says
// AUTOINCREMENT, the indexes to restore, and its sqlite_sequence value. It then creates
// "<table>__rebuild", copies the rows, drops the old table, renames the new one, and replays the
// indexes and the counter. A missing table fails before anything is changed.
void RebuildTable(TConnection& c, const QString& table, const QHash<QString, QString>& newTypes,
                  const QString& dropped, const QString& newKey = QString(),
                  qint64* unconverted = nullptr) {
    const QList<TExistingColumn> columns = ColumnsOf(c, table);
    // A new key is always made AUTOINCREMENT.
    bool autoIncrement = !newKey.isEmpty();
    {
        TStatement q =
            Bound(c, QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=?"),
                  {table});
        if (!q.Next())
            TConnection::FailForUser(QStringLiteral("no such table: ") + table);
        // Any occurrence of AUTOINCREMENT in the table's CREATE text keeps the rebuilt table
        // AUTOINCREMENT.
        autoIncrement = autoIncrement || q.Text(0).contains(u"AUTOINCREMENT", Qt::CaseInsensitive);
    }

    // The indexes to restore: those that do not use the dropped column.
    QStringList indexes;
    QList<QPair<QString, QString>> found;
    {
        // Only indexes with SQL text are collected. Automatic indexes of UNIQUE or PRIMARY KEY
        // constraints have none, and the new table's constraints make them again.
        TStatement q = Bound(c,
                             QStringLiteral("SELECT name, sql FROM sqlite_master WHERE "
                                            "type='index' AND tbl_name=? AND sql IS NOT NULL"),
                             {table});
        while (q.Next())
            found.append({q.Text(0), q.Text(1)});
    }
    for (const auto& [name, sql] : found) {
        bool usesDropped = false;
        // An index is left out when any of its columns matches the dropped one case-insensitively,
        // since it could not be recreated on the new table.
        if (!dropped.isEmpty()) {
            TStatement info =
                Bound(c, QStringLiteral("SELECT name FROM pragma_index_info(?)"), {name});
            while (info.Next())
                usesDropped |= info.Text(0).compare(dropped, Qt::CaseInsensitive) == 0;
        }
        if (!usesDropped)
            indexes.append(sql);
    }

    // Read before the DROP, because dropping the table also removes its sqlite_sequence row.
    QVariant sequence;
    // sqlite_sequence exists only once some AUTOINCREMENT table has been made, and querying it
    // before that would fail.
    if (!SchemaObject(c, QStringLiteral("sqlite_sequence")).first.isEmpty()) {
        TStatement q =
            Bound(c, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name=?"), {table});
        if (q.Next())
            sequence = q.Value(0);
    }

    QStringList declarations, names, values;
    // Each column is taken by value, so the key and type edits below leave `columns` untouched.
    for (TExistingColumn column : columns) {
        if (!dropped.isEmpty() && column.Name.compare(dropped, Qt::CaseInsensitive) == 0)
            continue;
        if (!newKey.isEmpty()) {
            // Only the new key column is the primary key.
            column.PrimaryKey = column.Name == newKey ? 1 : 0;
            if (column.PrimaryKey)
                column.Type = QStringLiteral("INTEGER");
        }
        // newTypes is looked up by the exact column name. A column not listed keeps its declared
        // type.
        const QString type = newTypes.value(column.Name, column.Type);
        declarations.append(ColumnDeclaration(column, type, autoIncrement));
        names.append(Quote(column.Name));
        // Values of a column changing its type are converted as Jet converts
        // them; one that does not convert stays as it was, and is counted.
        const QString kind =
            newTypes.contains(column.Name) ? RetypeKind(column.Type, type) : QString();
        if (kind.isEmpty()) {
            values.append(Quote(column.Name));
            continue;
        }
        values.append(QStringLiteral("JETRETYPE(%1, '%2')").arg(Quote(column.Name), kind));
        if (unconverted) {
            *unconverted +=
                Scalar(c, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE NOT JETCONVERTS(%2, '%3')")
                              .arg(Quote(table), Quote(column.Name), kind))
                    .toLongLong();
        }
    }
    const QString temporary = table + QStringLiteral("__rebuild");
    Exec(c, QStringLiteral("CREATE TABLE %1 (%2)").arg(Quote(temporary), declarations.join(u", ")));
    // `names` and `values` list the kept columns in the same order. A dropped column appears in
    // neither, so its values are not copied.
    Exec(c, QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4")
                .arg(Quote(temporary), names.join(u", "), values.join(u", "), Quote(table)));
    Exec(c, QStringLiteral("DROP TABLE ") + Quote(table));
    // Stored views naming the table stay as they are: the legacy rename does
    // not check them while the table is missing.
    Exec(c, QStringLiteral("PRAGMA legacy_alter_table=ON"));
    Exec(c, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(Quote(temporary), Quote(table)));
    Exec(c, QStringLiteral("PRAGMA legacy_alter_table=OFF"));
    // Each index is replayed from its stored SQL. That SQL names the table, which by now is the
    // rebuilt one.
    for (const QString& sql : indexes)
        Exec(c, sql);
    // Example: old seq 120 with a largest copied ID of 100. Inserting rows with explicit keys sets
    // seq to 100, and MAX(100, 120) restores 120, so numbers already handed out are not given
    // again. With no row to update (empty table), the row is inserted.
    if (sequence.isValid()) {
        if (Bound(c, QStringLiteral("UPDATE sqlite_sequence SET seq=MAX(seq, ?) WHERE name=?"),
                  {sequence, table})
                .Execute() == 0)
            Bound(c, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"),
                  {table, sequence})
                .Execute();
    }
}

// Gives the first match as a pointer into `columns`. It is valid only while that list lives.
const TExistingColumn* FindColumn(const QList<TExistingColumn>& columns, const QString& name,
                                  Qt::CaseSensitivity cs) {
    for (const TExistingColumn& column : columns)
        if (column.Name.compare(name, cs) == 0)
            return &column;
    return nullptr;
}

} // namespace

// Example for "ByName": "byname" and "ByName~2" match, but "ByName~" is refused by the size test
// and "ByName~x" by the number test.
bool IsIndexNameFor(const QString& fileName, const QString& jetIndex) {
    if (fileName.compare(jetIndex, Qt::CaseInsensitive) == 0)
        return true;
    if (fileName.size() <= jetIndex.size() + 1 ||
        !fileName.startsWith(jetIndex, Qt::CaseInsensitive) || fileName[jetIndex.size()] != u'~')
        return false;
    bool number = false;
    fileName.mid(jetIndex.size() + 1).toInt(&number);
    return number;
}

namespace {

// The name under which a new index of a table is made: the Jet name when no
// object of the file holds it, else the first free "name~n".
QString FileIndexName(TConnection& c, const QString& table, const QString& jetIndex) {
    const auto [name, kind] = SchemaObject(c, jetIndex);
    if (name.isEmpty())
        return jetIndex;
    // The taken Jet name is returned on purpose, so CREATE INDEX fails with the engine's "already
    // exists" message.
    if (kind == u"index" && !IndexOfTable(c, table, jetIndex).isEmpty())
        return jetIndex; // the table has it already: the engine says so
    for (int n = 2;; ++n) {
        const QString candidate = jetIndex + u'~' + QString::number(n);
        if (SchemaObject(c, candidate).first.isEmpty())
            return candidate;
    }
}

// --- The statements ----------------------------------------------------------

TSchemaEffect CreateTable(TConnection& c, TParser& p, const QString& jet) {
    QString table;
    if (!p.TakeName(table) || !p.TakeSymbol(u'('))
        Malformed(jet);
    QStringList declarations;
    QString autoKey;
    QStringList primaryKey;
    while (!p.AtEnd() && !p.TakeSymbol(u')')) {
        if (p.TakeSymbol(u','))
            continue;
        if (p.PeekWord("PRIMARY") && p.PeekWord("KEY", 1)) {
            p.TakeWord("PRIMARY");
            p.TakeWord("KEY");
            if (!p.TakeSymbol(u'('))
                Malformed(jet);
            QString name;
            // Names and commas may come in any order. std::exchange appends the name and clears
            // it, so a comma does not append it again. Example: (a, b) gives [a, b].
            while (p.TakeName(name) || p.TakeSymbol(u','))
                if (!name.isEmpty())
                    primaryKey.append(std::exchange(name, QString()));
            if (!p.TakeSymbol(u')'))
                Malformed(jet);
            continue;
        }
        QString name;
        if (!p.TakeName(name))
            Malformed(jet);
        // The rest of the type text is read and discarded, so "COUNTER(1,1)" also becomes the
        // plain AUTOINCREMENT key.
        if (p.PeekWord("AUTOINCREMENT") || p.PeekWord("COUNTER")) {
            QString type;
            bool notNull = false;
            p.TakeType(type, notNull);
            autoKey = name;
            declarations.append(Quote(name) +
                                QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL"));
            continue;
        }
        QString type;
        bool notNull = false;
        p.TakeType(type, notNull);
        QString declaration = Quote(name);
        const QString definition = DataColumnDefinition(type);
        if (!definition.isEmpty())
            declaration += u' ' + definition;
        if (notNull)
            declaration += QStringLiteral(" NOT NULL");
        declarations.append(declaration);
    }
    // The key column already is the primary key.
    if (!primaryKey.isEmpty() &&
        !(primaryKey.size() == 1 && primaryKey[0].compare(autoKey, Qt::CaseInsensitive) == 0)) {
        // Any other key, single or composite, becomes a table-level PRIMARY KEY clause after the
        // columns.
        QStringList quoted;
        for (const QString& k : primaryKey)
            quoted.append(Quote(k));
        declarations.append(QStringLiteral("PRIMARY KEY (") + quoted.join(u", ") + u')');
    }
    Exec(c, QStringLiteral("CREATE TABLE %1 (%2)").arg(Quote(table), declarations.join(u", ")));
    return TSchemaEffect::Changed;
}

// Parses `ALTER TABLE t ADD|ALTER|DROP [COLUMN] name [type]`. The type text is read in every case,
// though DROP does not use it.
TSchemaEffect AlterTable(TConnection& c, TParser& p, const QString& jet, TSchemaDetails& details) {
    QString table;
    if (!p.TakeName(table))
        Malformed(jet);
    enum { Add, Alter, Drop } action;
    if (p.TakeWord("ADD"))
        action = Add;
    else if (p.TakeWord("ALTER"))
        action = Alter;
    else if (p.TakeWord("DROP"))
        action = Drop;
    else
        Malformed(jet);
    // COLUMN is optional, as in Jet.
    p.TakeWord("COLUMN");
    QString column;
    if (!p.TakeName(column))
        Malformed(jet);
    QString type;
    bool notNull = false;
    p.TakeType(type, notNull);

    const QList<TExistingColumn> columns = ColumnsOf(c, table);
    switch (action) {
    case Add: {
        // A column of exactly the same name falls through to ADD COLUMN, which the engine refuses
        // as a duplicate.
        const TExistingColumn* other = FindColumn(columns, column, Qt::CaseInsensitive);
        if (other && other->Name != column) {
            // The field was renamed in letter case only: the column follows
            // with its data.
            Exec(c, QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3")
                        .arg(Quote(table), Quote(other->Name), Quote(column)));
            details.CaseRenamed = true;
            // Both types are compared after Jet's mapping, so "MEMO" against a stored "MEMO TEXT"
            // counts as the same type.
            if (!SameDeclaredType(other->Type, DataColumnType(type))) {
                RebuildTable(c, table, {{column, DataColumnType(type)}}, QString(), QString(),
                             &details.Unconverted);
                details.Retyped = true;
            }
            return TSchemaEffect::Changed;
        }
        QString declaration = Quote(column);
        const QString definition = DataColumnDefinition(type);
        if (!definition.isEmpty())
            declaration += u' ' + definition;
        if (notNull)
            declaration += QStringLiteral(" NOT NULL");
        Exec(c, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(Quote(table), declaration));
        return TSchemaEffect::Changed;
    }
    case Alter: {
        const TExistingColumn* existing = FindColumn(columns, column, Qt::CaseInsensitive);
        if (!existing)
            TConnection::Fail(QStringLiteral("no such column: ") + column);
        // An unchanged type does nothing. Otherwise the table is rebuilt under the column's stored
        // spelling.
        if (SameDeclaredType(existing->Type, DataColumnType(type)))
            return TSchemaEffect::None;
        RebuildTable(c, table, {{existing->Name, DataColumnType(type)}}, QString(), QString(),
                     &details.Unconverted);
        details.Retyped = true;
        return TSchemaEffect::Changed;
    }
    case Drop: {
        const TExistingColumn* existing = FindColumn(columns, column, Qt::CaseInsensitive);
        if (!existing)
            TConnection::Fail(QStringLiteral("no such column: ") + column);
        if (existing->PrimaryKey == 1 &&
            existing->Type.compare(u"INTEGER", Qt::CaseInsensitive) == 0) {
            // The table's integer key is never dropped: it becomes the ID key.
            if (existing->Name == u"ID")
                return TSchemaEffect::None;
            // KeyRenamed tells the caller the key column now answers to "ID".
            Exec(c, QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO \"ID\"")
                        .arg(Quote(table), Quote(existing->Name)));
            details.KeyRenamed = true;
            return TSchemaEffect::Changed;
        }
        // The plain DROP COLUMN is tried first, since it leaves the table and its other indexes as
        // they are. SQLite refuses it for an indexed, keyed or constrained column, and then the
        // rebuild leaves both the column and its indexes out.
        try {
            Exec(c, QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                        .arg(Quote(table), Quote(existing->Name)));
        } catch (const EDatabaseError&) {
            RebuildTable(c, table, {}, existing->Name); // indexed or otherwise bound
        }
        return TSchemaEffect::Changed;
    }
    }
    // Never reached, since each action returns. It keeps the compiler's return-path check
    // satisfied.
    return TSchemaEffect::None;
}

} // namespace

// Example: "memo" gives "MEMO TEXT" and "OLEObject" gives "LONGBINARY BLOB". Under SQLite's
// affinity rules the second word gives TEXT or BLOB affinity, while the first word still
// classifies as Memo or Blob. Any other type comes back trimmed and otherwise unchanged.
QString DataColumnType(const QString& jetType) {
    const QString t = jetType.trimmed();
    const QString upper = t.toUpper();
    if (upper == u"MEMO" || upper == u"LONGTEXT" || upper == u"NOTE")
        return QStringLiteral("MEMO TEXT");
    if (upper == u"LONGBINARY" || upper == u"OLEOBJECT" || upper == u"GENERAL")
        return QStringLiteral("LONGBINARY BLOB");
    return t;
}

// An empty type stays empty, making a column without a declared type. Example: "TEXT(50)" gives
// "TEXT(50) COLLATE NOCASE".
QString DataColumnDefinition(const QString& jetType) {
    const QString type = DataColumnType(jetType);
    if (type.isEmpty())
        return type;
    return IsTextual(type) ? type + QStringLiteral(" COLLATE NOCASE") : type;
}

// Only the first word before any '(' counts, in upper case. Example: "nvarchar (40)" gives
// NVARCHAR and WideText, "MEMO TEXT" gives MEMO and Memo, and "DOUBLE PRECISION" gives DOUBLE and
// Float. Unknown words give Other.
TColumnDataType ClassifyDeclaredType(const QString& declaredType) {
    QString t = declaredType.trimmed().toUpper();
    const qsizetype paren = t.indexOf(u'(');
    const QString base = (paren >= 0 ? t.left(paren) : t).trimmed();
    const QString first = base.section(u' ', 0, 0);
    static const QHash<QString, TColumnDataType> types = {
        {QStringLiteral("VARCHAR"), TColumnDataType::OneByteText},
        {QStringLiteral("CHAR"), TColumnDataType::OneByteText},
        {QStringLiteral("CHARACTER"), TColumnDataType::OneByteText},
        {QStringLiteral("NVARCHAR"), TColumnDataType::WideText},
        {QStringLiteral("NCHAR"), TColumnDataType::WideText},
        {QStringLiteral("INTEGER"), TColumnDataType::Integer32},
        {QStringLiteral("INT"), TColumnDataType::Integer32},
        {QStringLiteral("LONG"), TColumnDataType::Integer32},
        {QStringLiteral("SMALLINT"), TColumnDataType::Integer16},
        {QStringLiteral("SHORT"), TColumnDataType::Integer16},
        {QStringLiteral("BYTE"), TColumnDataType::Integer16},
        {QStringLiteral("TINYINT"), TColumnDataType::Integer16},
        {QStringLiteral("CURRENCY"), TColumnDataType::Currency},
        {QStringLiteral("MONEY"), TColumnDataType::Currency},
        {QStringLiteral("DATETIME"), TColumnDataType::DateTime},
        {QStringLiteral("DATE"), TColumnDataType::DateTime},
        {QStringLiteral("TIMESTAMP"), TColumnDataType::DateTime},
        {QStringLiteral("LONGBINARY"), TColumnDataType::Blob},
        {QStringLiteral("BLOB"), TColumnDataType::Blob},
        {QStringLiteral("OLEOBJECT"), TColumnDataType::Blob},
        {QStringLiteral("IMAGE"), TColumnDataType::Blob},
        {QStringLiteral("BIT"), TColumnDataType::Boolean},
        {QStringLiteral("BOOLEAN"), TColumnDataType::Boolean},
        {QStringLiteral("YESNO"), TColumnDataType::Boolean},
        {QStringLiteral("LOGICAL"), TColumnDataType::Boolean},
        {QStringLiteral("MEMO"), TColumnDataType::Memo},
        {QStringLiteral("LONGTEXT"), TColumnDataType::Memo},
        {QStringLiteral("NOTE"), TColumnDataType::Memo},
        {QStringLiteral("CLOB"), TColumnDataType::Memo},
        {QStringLiteral("REAL"), TColumnDataType::Float},
        {QStringLiteral("FLOAT"), TColumnDataType::Float},
        {QStringLiteral("DOUBLE"), TColumnDataType::Float},
        {QStringLiteral("SINGLE"), TColumnDataType::Float},
        {QStringLiteral("DECIMAL"), TColumnDataType::Decimal},
        {QStringLiteral("NUMERIC"), TColumnDataType::Decimal},
        {QStringLiteral("COUNTER"), TColumnDataType::AutoIncrement},
        {QStringLiteral("AUTOINCREMENT"), TColumnDataType::AutoIncrement},
    };
    // TEXT(n) is a short text, TEXT alone a long one.
    if (first == u"TEXT")
        return paren >= 0 ? TColumnDataType::OneByteText : TColumnDataType::Memo;
    return types.value(first, TColumnDataType::Other);
}

// Only spaces and letter case are ignored. "decimal(10,2)" equals "DECIMAL (10, 2)", but "INT"
// differs from "INTEGER".
bool SameDeclaredType(const QString& a, const QString& b) {
    auto norm = [](QString s) {
        s.remove(u' ');
        return s.toUpper();
    };
    return norm(a) == norm(b);
}

// The column is found by its exact name. It is refused when missing, when it already is key
// position 1, or when its type is not in the Integer32 class.
bool PromoteKeyColumn(TConnection& connection, const QString& table, const QString& column) {
    const QList<TExistingColumn> columns = ColumnsOf(connection, table);
    const TExistingColumn* key = FindColumn(columns, column, Qt::CaseSensitive);
    if (!key || key->PrimaryKey == 1 ||
        ClassifyDeclaredType(key->Type) != TColumnDataType::Integer32)
        return false;
    // A key needs every value present and distinct.
    const bool usable =
        Scalar(connection,
               QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT %1) + SUM(%1 IS NULL) FROM %2")
                   .arg(Quote(column), Quote(table)))
            .toLongLong() == 0;
    if (!usable)
        return false;
    // The rebuild makes the column INTEGER PRIMARY KEY AUTOINCREMENT and clears every other key
    // flag.
    RebuildTable(connection, table, {}, QString(), column);
    return true;
}

// Example: "Order Date" gives "[Order Date]", while "Name_1" is kept as it is. An empty name gives
// "[]". Reserved words are not bracketed.
QString JetName(const QString& name) {
    bool plain = !name.isEmpty() && (name[0].isLetter() || name[0] == u'_');
    for (qsizetype i = 1; plain && i < name.size(); ++i)
        plain = name[i].isLetterOrNumber() || name[i] == u'_';
    return plain ? name : u'[' + name + u']';
}

// The checks run in order, and the first fault found is returned. Example: " a" gives OuterBlank.
// The "sqlite_" prefix is reserved by SQLite for its own objects.
TNameFault CheckObjectName(const QString& name) {
    if (name.isEmpty())
        return TNameFault::Empty;
    if (name.front().isSpace() || name.back().isSpace())
        return TNameFault::OuterBlank;
    for (const QChar ch : name) {
        if (ch == u'[' || ch == u']')
            return TNameFault::Bracket;
        if (ch.category() == QChar::Other_Control)
            return TNameFault::Control;
    }
    if (name.startsWith(u"sqlite_", Qt::CaseInsensitive))
        return TNameFault::Reserved;
    return TNameFault::None;
}

// The table is matched without regard to case. An exact name match wins over the first "name~n"
// met in sqlite_master order. The result is empty when neither exists.
QString IndexOfTable(TConnection& c, const QString& table, const QString& jetIndex) {
    TStatement q = Bound(
        c,
        QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type='index' AND tbl_name=? COLLATE NOCASE"),
        {table});
    QString found;
    while (q.Next()) {
        const QString name = q.Text(0);
        if (name.compare(jetIndex, Qt::CaseInsensitive) == 0)
            return name;
        if (found.isEmpty() && IsIndexNameFor(name, jetIndex))
            found = name;
    }
    return found;
}

// Counts only unique indexes made by CREATE INDEX (origin 'c'), not those of UNIQUE or PRIMARY KEY
// constraints. The index must cover exactly this one column, matched case-insensitively.
QString UniqueIndexOn(TConnection& c, const QString& table, const QString& column) {
    QStringList names;
    {
        TStatement q = Bound(c,
                             QStringLiteral("SELECT name FROM pragma_index_list(?) WHERE "
                                            "\"unique\"=1 AND origin='c'"),
                             {table});
        while (q.Next())
            names.append(q.Text(0));
    }
    for (const QString& name : names) {
        TStatement q = Bound(c, QStringLiteral("SELECT name FROM pragma_index_info(?)"), {name});
        QStringList columns;
        while (q.Next())
            columns.append(q.Text(0));
        if (columns.size() == 1 && columns[0].compare(column, Qt::CaseInsensitive) == 0)
            return name;
    }
    return {};
}

bool RestoreKeyColumn(TConnection& connection, const QString& table) {
    const QList<TExistingColumn> columns = ColumnsOf(connection, table);
    // The key must be named exactly "ID". It is refused when it already is the INTEGER PRIMARY
    // KEY.
    const TExistingColumn* key = FindColumn(columns, QStringLiteral("ID"), Qt::CaseSensitive);
    if (!key || (key->PrimaryKey == 1 && key->Type.compare(u"INTEGER", Qt::CaseInsensitive) == 0))
        return false;
    for (const TExistingColumn& column : columns)
        if (column.PrimaryKey != 0 && &column != key)
            return false; // another key: not a table this runtime made
    // Every value must be a non-null, non-blob value equal to its own integer cast. Example: 7 and
    // '7' pass, but 7.5 (cast "7" against "7.5") and '007' ("7" against "007") are counted.
    const bool whole =
        Scalar(connection,
               QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID IS NULL OR typeof(ID) = 'blob' "
                              "OR CAST(CAST(ID AS INTEGER) AS TEXT) <> CAST(ID AS TEXT)")
                   .arg(Quote(table)))
            .toLongLong() == 0;
    if (!whole)
        return false;
    // Distinctness is judged on the integer values, so 7 and '7' count as duplicates.
    const bool distinct =
        Scalar(connection,
               QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT CAST(ID AS INTEGER)) FROM %1")
                   .arg(Quote(table)))
            .toLongLong() == 0;
    if (!distinct)
        return false;
    RebuildTable(connection, table, {}, QString(), QStringLiteral("ID"));
    return true;
}

// Only the leading two or three words are checked, and the rest is not validated. "CREATE VIEW"
// and "DROP PROCEDURE" give false.
bool IsJetDDL(const QString& jet) {
    TParser p(jet);
    if (p.PeekWord("CREATE"))
        return p.PeekWord("TABLE", 1) || p.PeekWord("INDEX", 1) ||
               (p.PeekWord("UNIQUE", 1) && p.PeekWord("INDEX", 2));
    if (p.PeekWord("ALTER"))
        return p.PeekWord("TABLE", 1);
    if (p.PeekWord("DROP"))
        return p.PeekWord("TABLE", 1) || p.PeekWord("INDEX", 1);
    return false;
}

TSchemaEffect ExecuteJetDDL(TConnection& c, const QString& jet, TSchemaDetails* details) {
    TSchemaDetails ignored;
    // A local absorbs the reports when the caller passes no details.
    TSchemaDetails& report = details ? *details : ignored;
    TParser p(jet);
    if (p.TakeWord("CREATE")) {
        if (p.TakeWord("TABLE"))
            return CreateTable(c, p, jet);
        const bool unique = p.TakeWord("UNIQUE");
        if (!p.TakeWord("INDEX"))
            Malformed(jet);
        QString index, table;
        if (!p.TakeName(index) || !p.TakeWord("ON") || !p.TakeName(table) || !p.TakeSymbol(u'('))
            Malformed(jet);
        QStringList columns;
        QString name;
        while (!p.AtEnd() && !p.TakeSymbol(u')')) {
            if (p.TakeSymbol(u','))
                continue;
            // Only names may come between the commas, each with an optional ASC or DESC. ASC is
            // dropped as the default, and DESC is kept.
            if (p.TakeName(name)) {
                QString column = Quote(name);
                if (p.TakeWord("DESC"))
                    column += QStringLiteral(" DESC");
                else
                    p.TakeWord("ASC");
                columns.append(column);
            } else {
                Malformed(jet);
            }
        }
        Exec(c, QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                    .arg(unique ? QStringLiteral("UNIQUE ") : QString(),
                         Quote(FileIndexName(c, table, index)), Quote(table), columns.join(u", ")));
        return TSchemaEffect::Changed;
    }
    if (p.TakeWord("ALTER")) {
        // TABLE after ALTER is optional.
        p.TakeWord("TABLE");
        return AlterTable(c, p, jet, report);
    }
    if (p.TakeWord("DROP")) {
        if (p.TakeWord("INDEX")) {
            QString index, table;
            if (!p.TakeName(index))
                Malformed(jet);
            // With ON, the name resolves to that table's own index, the exact name or its "name~n"
            // form. Without ON, the name is dropped as given.
            if (p.TakeWord("ON")) {
                // Only ever an index of that table, though another table may
                // hold an index of the same name.
                if (!p.TakeName(table))
                    Malformed(jet);
                const QString name = IndexOfTable(c, table, index);
                if (name.isEmpty())
                    TConnection::Fail(QStringLiteral("no such index: ") + index);
                index = name;
            }
            Exec(c, QStringLiteral("DROP INDEX ") + Quote(index));
            return TSchemaEffect::Changed;
        }
        if (p.TakeWord("TABLE")) {
            QString table;
            if (!p.TakeName(table))
                Malformed(jet);
            // The stored spelling and kind are found case-insensitively. A view is dropped with
            // DROP VIEW, since SQLite's DROP TABLE refuses a view. With no match, the name as
            // given is used and the engine reports it missing.
            const auto [name, kind] = SchemaObject(c, table);
            Exec(c,
                 (kind == u"view" ? QStringLiteral("DROP VIEW ") : QStringLiteral("DROP TABLE ")) +
                     Quote(name.isEmpty() ? table : name));
            return TSchemaEffect::Changed;
        }
    }
    // Every other statement, including a DROP of any other object, is reported as malformed.
    Malformed(jet);
}
