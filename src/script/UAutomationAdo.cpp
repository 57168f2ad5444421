// ADODB.Connection, ADODB.Recordset and ADODB.Command on the application's
// data database.
//
// A connection always works on the application's data connection, whatever
// connection string it is given: a script never reaches another file. SQL is
// Jet SQL, run through the Jet dialect layer. Every write runs in a
// transaction of its own (or a savepoint when the data connection already
// holds one), so it is all or nothing. Between BeginTrans and CommitTrans the
// writes are kept and run together, all or nothing, when CommitTrans comes;
// RollbackTrans drops them. They never hold the data connection's transaction
// open while the script goes on, so nothing a user posts meanwhile can be
// rolled back with them; reads made before CommitTrans do not see them yet.
//
// Recordsets read their rows as the script moves (a forward-only recordset
// keeps only the current row) and are read-only. Values come as Jet gives
// them: texts, numbers (currency to four decimals), booleans for Yes/No
// columns, dates as Date objects, null for null.

#include "UAutomation.h"
#include "UDatabase.h"
#include "UJetSchema.h"
#include "UJetSql.h"

#include <QDateTime>

#include "UAutomationAdoInternal.h"

namespace adodetail {

// The data connection as the script objects reach it.
TConnection& DataConnection(const TAutomationContext& context) {
    // Fails with msgNoDataConnection when there is no connection or it is not connected, so
    // callers can use the returned reference directly.
    if (!context.Data || !context.Data->Connected())
        TAutomationObject::Fail("msgNoDataConnection");
    return *context.Data;
}

int RunWrites(TConnection& connection, const QList<TPendingWrite>& writes) {
    // All writes share one scope, and Commit is reached only after every statement has run. If one
    // Execute throws, the scope is left uncommitted. The changed-row counts are summed, e.g.
    // statements changing 3 and 2 rows give 5.
    TWriteScope scope(connection);
    int changed = 0;
    for (const TPendingWrite& write : writes)
        changed += connection.Execute(write.Sql, write.Params);
    scope.Commit();
    return changed;
}

TValueKind KindOfDeclared(const QString& declared) {
    // An empty declared type gives Other, so AdoType and ScriptValue fall back to the value's own
    // type.
    if (declared.isEmpty())
        return TValueKind::Other;
    return ValueKindOf(ClassifyDeclaredType(declared));
}

// The ADO type number of a column.
int AdoType(TValueKind kind, const QVariant& sample) {
    switch (kind) {
    case TValueKind::Text:
        return 202; // adVarWChar
    case TValueKind::Integer:
        return 3; // adInteger
    case TValueKind::Currency:
        return 6; // adCurrency
    case TValueKind::Float:
        return 5; // adDouble
    case TValueKind::Date:
        return 7; // adDate
    case TValueKind::Boolean:
        return 11; // adBoolean
    case TValueKind::Blob:
        return 205; // adLongVarBinary
    case TValueKind::Other:
        break;
    }
    // Without a declared kind the sample decides: 64-bit integers report adInteger, doubles
    // adDouble, byte arrays adLongVarBinary, and anything else adVarWChar.
    switch (sample.metaType().id()) {
    case QMetaType::LongLong:
        return 3;
    case QMetaType::Double:
        return 5;
    case QMetaType::QByteArray:
        return 205;
    default:
        return 202;
    }
}

TScriptValue ScriptValue(const QVariant& v, TValueKind kind) {
    // Null stays null whatever the column kind.
    if (v.isNull())
        return TScriptValue::Null();
    switch (kind) {
    case TValueKind::Boolean:
        // Yes/No values may arrive as numbers, so any nonzero value is true.
        return TScriptValue::FromBool(v.toDouble() != 0);
    case TValueKind::Date: {
        QString text = v.toString();
        // Replacing the space lets a "yyyy-MM-dd HH:mm:ss" text parse as ISO. A text that still
        // fails to parse is returned as text rather than dropped.
        text.replace(u' ', u'T');
        QDateTime when = QDateTime::fromString(text, Qt::ISODate);
        if (!when.isValid())
            return TScriptValue::FromText(v.toString());
        return TScriptValue::FromDateTime(when);
    }
    case TValueKind::Currency: {
        bool ok = false;
        const double n = v.toDouble(&ok);
        // Rounds to four decimals: 12.34567 times 10000 is 123456.7, which rounds to 123457, and
        // dividing back gives 12.3457. A value that is not a number stays text.
        return ok ? TScriptValue::FromNumber(std::round(n * 10000) / 10000)
                  : TScriptValue::FromText(v.toString());
    }
    default:
        break;
    }
    switch (v.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Double:
        return TScriptValue::FromNumber(v.toDouble());
    case QMetaType::QByteArray:
        // Byte arrays become text one character per byte.
        return TScriptValue::FromText(QString::fromLatin1(v.toByteArray()));
    default:
        return TScriptValue::FromText(v.toString());
    }
}

// A value as text, the way the runtime shows Jet values: dates dd/mm/yyyy (with
// the time when there is one), booleans True and False.
QString FieldText(const TScriptValue& value) {
    switch (value.Kind()) {
    case TScriptValue::TKind::Date: {
        const QDateTime when = value.ToVariant().toDateTime();
        // Midnight counts as no time, so such a value prints as the date alone in dd/MM/yyyy.
        return when.time() == QTime(0, 0) ? when.date().toString(QStringLiteral("dd/MM/yyyy"))
                                          : when.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    case TScriptValue::TKind::Boolean:
        return value.ToVariant().toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.ToText();
    }
}

void Bind(TStatement& stmt, int index, const QVariant& value) {
    // Script numbers are reals: a whole one is bound as an integer.
    if (value.metaType().id() == QMetaType::Double) {
        const double n = value.toDouble();
        // For example, 3.0 is bound as integer 3. Values like 2.5, or whole values of magnitude
        // 9.0e15 or more, go through Bind unchanged.
        if (n == std::floor(n) && std::abs(n) < 9.0e15)
            return stmt.BindInteger(index, qint64(n));
    }
    stmt.Bind(index, value);
}

class TAdoField : public TAutomationObject {
public:
    TAdoField(std::shared_ptr<TAdoRecordset> recordset, int index, TAutomationContext context)
        : TAutomationObject({},
                            {"Value", "Name", "Type", "DefinedSize", "ActualSize", "OriginalValue",
                             "UnderlyingValue"},
                            std::move(context)),
          m_recordset(std::move(recordset)), m_index(index) {}

    bool HasDefaultMember() const override { return true; }
    // Only a property read with no arguments reaches the default, which returns the field's
    // current value. An ERuntimeError from FieldValue becomes the failure text through Guard.
    TDispResult InvokeDefault(unsigned kind, const TScriptArgs& args, TScriptValue* result,
                              QString* failure) override {
        if (!args.isEmpty() || !(kind & dkPropertyGet))
            return TDispResult::MemberNotFound;
        return Guard(failure, [&] {
            if (result)
                *result = m_recordset->FieldValue(m_index);
        });
    }

protected:
    // Field objects list no methods, so Call has nothing to do.
    void Call(const QString&, const TScriptArgs&, TScriptValue&) override {}
    void Get(const QString& name, TScriptValue& result) override {
        if (name == u"NAME") {
            result = TScriptValue::FromText(m_recordset->FieldName(m_index));
        } else if (name == u"TYPE") {
            result = TScriptValue::FromNumber(m_recordset->FieldType(m_index));
        } else if (name == u"DEFINEDSIZE" || name == u"ACTUALSIZE") {
            const TScriptValue value = m_recordset->FieldValue(m_index);
            // DefinedSize is always 255. ActualSize is the length of the value's text, e.g. 5 for
            // "Hello".
            result = TScriptValue::FromNumber(name == u"DEFINEDSIZE" ? 255 : value.ToText().size());
        } else {
            // Value, OriginalValue and UnderlyingValue all read the current row's value.
            result = m_recordset->FieldValue(m_index);
        }
    }

private:
    // The shared pointer keeps the recordset alive for as long as a field object is held.
    std::shared_ptr<TAdoRecordset> m_recordset;
    int m_index;
};

class TAdoFields : public TAutomationObject {
public:
    TAdoFields(std::shared_ptr<TAdoRecordset> recordset, TAutomationContext context)
        : TAutomationObject({"Item"}, {"Count"}, std::move(context)),
          m_recordset(std::move(recordset)) {}

    bool HasDefaultMember() const override { return true; }
    TDispResult InvokeDefault(unsigned, const TScriptArgs& args, TScriptValue* result,
                              QString* failure) override {
        // The default needs a key. The key goes to Item, where the recordset's FieldIndex resolves
        // it as a name or a number.
        if (args.isEmpty())
            return TDispResult::MemberNotFound;
        return Guard(failure, [&] {
            if (result)
                *result = Item(args.first());
        });
    }
    bool Enumerate(TScriptArgs& items) override {
        // Yields one field object per column, numbered from 0, so a for-each over Fields visits
        // every column in order.
        const int count = m_recordset->FieldCount();
        for (int i = 0; i < count; ++i)
            items.append(Item(TScriptValue::FromNumber(i)));
        return true;
    }

protected:
    void Call(const QString&, const TScriptArgs& args, TScriptValue& result) override {
        if (args.isEmpty())
            Fail("msgInvalidArgument");
        result = Item(args.first());
    }
    void Get(const QString&, TScriptValue& result) override {
        // Count is the only property, so every Get returns the field count.
        result = TScriptValue::FromNumber(m_recordset->FieldCount());
    }

private:
    TScriptValue Item(const TScriptValue& key) {
        // A new field object is made each time, with its column index resolved now from the key.
        return TScriptValue::FromObject(
            std::make_shared<TAdoField>(m_recordset, m_recordset->FieldIndex(key), Context()));
    }
    std::shared_ptr<TAdoRecordset> m_recordset;
};

std::shared_ptr<IScriptDispatch> TAdoRecordset::Fields() {
    CheckOpen();
    // A new collection each time: one kept here would keep the recordset alive.
    return std::make_shared<TAdoFields>(std::static_pointer_cast<TAdoRecordset>(shared_from_this()),
                                        Context());
}

// Errors are caught here directly because this override does not go through Guard.
TDispResult TAdoRecordset::InvokeDefault(unsigned, const TScriptArgs& args, TScriptValue* result,
                                         QString* failure) {
    try {
        std::shared_ptr<IScriptDispatch> fields = Fields();
        // With no arguments the default member is the Fields collection itself. With arguments it
        // forwards to the collection's default, which returns a field object.
        if (args.isEmpty()) {
            if (result)
                *result = TScriptValue::FromObject(fields);
            return TDispResult::Ok;
        }
        return fields->InvokeDefault(dkMethod | dkPropertyGet, args, result, failure);
    } catch (const ERuntimeError& e) {
        if (failure)
            *failure = e.message();
        return TDispResult::Fail;
    }
}

void TAdoRecordset::Reset() {
    // Clearing the reader is what makes STATE report 0 and CheckOpen-guarded members refuse. Both
    // BOF and EOF are set because no row is current.
    m_reader.reset();
    m_rows.clear();
    m_firstKept = m_position = m_at = 0;
    m_exhausted = false;
    m_bof = m_eof = true;
}

// Once the reader runs out, m_exhausted stops further calls to Next until a rewind clears it. A
// forward-only recordset drops earlier rows and advances m_firstKept, so after reading three rows,
// m_rows holds one row and m_firstKept is 2.
bool TAdoRecordset::ReadRow() {
    if (m_exhausted)
        return false;
    QVariantList row;
    if (!m_reader->Next(row)) {
        m_exhausted = true;
        return false;
    }
    if (m_cursorType == adOpenForwardOnly && !m_rows.isEmpty()) {
        // Only the current row is kept.
        m_firstKept += m_rows.size();
        m_rows.clear();
    }
    m_rows.append(row);
    return true;
}

// The index is absolute, with 0 as the first row; m_at is its place within m_rows. Going before
// the kept rows either marks BOF (a negative index on a scrollable recordset) or rewinds the
// reader. Forward-only recordsets may go back only to row 0.
void TAdoRecordset::MoveTo(qsizetype index) {
    CheckOpen();
    if (index < m_firstKept) {
        if (m_cursorType != adOpenForwardOnly && index < 0) {
            // Before the first row.
            m_position = -1;
            m_bof = true;
            // EOF is set as well only when the result has no rows at all.
            m_eof = m_rows.isEmpty() && m_exhausted;
            return;
        }
        if (m_cursorType == adOpenForwardOnly && index != 0)
            Fail("msgForwardOnly");
        // A forward-only result starts again from the beginning.
        m_reader->Rewind();
        m_rows.clear();
        m_firstKept = 0;
        m_exhausted = false;
    }
    // Reads until the target row is kept or the reader is exhausted.
    while (index - m_firstKept >= m_rows.size() && ReadRow()) {
    }
    if (index - m_firstKept < m_rows.size()) {
        m_position = index;
        m_at = index - m_firstKept;
        m_bof = m_eof = false;
    } else {
        // Past the end, the position sits one after the last row read, and BOF is set only when
        // there are no rows. For example, three rows and MoveTo(5) leave position 3 with EOF true
        // and BOF false.
        m_position = m_firstKept + m_rows.size();
        m_at = m_rows.size();
        m_eof = true;
        m_bof = m_firstKept + m_rows.size() == 0;
    }
}

void TAdoRecordset::Get(const QString& name, TScriptValue& result) {
    if (name == u"STATE") {
        // Reports 1 while a reader is held and 0 when closed.
        result = TScriptValue::FromNumber(m_reader ? 1 : 0);
    } else if (name == u"CURSORTYPE") {
        result = TScriptValue::FromNumber(m_cursorType);
    } else if (name == u"LOCKTYPE") {
        result = TScriptValue::FromNumber(m_lockType);
    } else if (name == u"CURSORLOCATION") {
        result = TScriptValue::FromNumber(m_cursorLocation);
    } else if (name == u"SOURCE") {
        result = TScriptValue::FromText(m_source);
    } else if (name == u"ACTIVECONNECTION") {
        result = m_activeConnection ? TScriptValue::FromObject(m_activeConnection)
                                    : TScriptValue::Null();
    } else if (name == u"FIELDS") {
        result = TScriptValue::FromObject(Fields());
    } else if (name == u"EOF") {
        CheckOpen();
        result = TScriptValue::FromBool(m_eof);
    } else if (name == u"BOF") {
        CheckOpen();
        result = TScriptValue::FromBool(m_bof);
    } else if (name == u"RECORDCOUNT") {
        CheckOpen();
        // Once every row has been read, the count is the rows seen; before that, the reader's
        // Count answers.
        result = TScriptValue::FromNumber(m_exhausted ? double(m_firstKept + m_rows.size())
                                                      : double(m_reader->Count()));
    } else if (name == u"ABSOLUTEPOSITION") {
        CheckOpen();
        // Returns -1 outside the rows and is otherwise one-based, so position 0 reports 1.
        result = TScriptValue::FromNumber(m_bof || m_eof ? -1 : double(m_position + 1));
    }
}

void TAdoRecordset::Put(const QString& name, const TScriptValue& value) {
    if (name == u"CURSORTYPE") {
        m_cursorType = value.ToVariant().toInt();
    } else if (name == u"LOCKTYPE") {
        m_lockType = value.ToVariant().toInt();
    } else if (name == u"CURSORLOCATION") {
        m_cursorLocation = value.ToVariant().toInt();
    } else if (name == u"SOURCE") {
        m_source = value.ToText();
    } else if (name == u"ACTIVECONNECTION") {
        // A connection object, or a connection string (the data database).
        m_activeConnection = value.Kind() == TScriptValue::TKind::Object ? value.Object() : nullptr;
    } else if (name == u"ABSOLUTEPOSITION") {
        // The script's value is one-based, so AbsolutePosition = 1 moves to row 0.
        MoveTo(value.ToVariant().toInt() - 1);
    } else {
        TAutomationObject::Put(name, value);
    }
}

void TAdoRecordset::Call(const QString& name, const TScriptArgs& args, TScriptValue& result) {
    Q_UNUSED(result);
    if (name == u"Open") {
        // The argument order is Open(source, connection, cursorType, lockType, options). Cursor
        // and lock types change only when given, and an empty source falls back to the Source
        // property.
        if (m_reader)
            Fail("msgObjectOpen");
        if (!Missing(args, 2))
            m_cursorType = Int(args, 2, adOpenForwardOnly);
        if (!Missing(args, 3))
            m_lockType = Int(args, 3, 1);
        QString source = Missing(args, 0) ? m_source : Text(args, 0);
        const int options = Int(args, 4, adCmdText);
        const QString trimmed = source.trimmed();
        // A table is assumed when the options say so, or when the source is one non-empty word
        // without spaces or line breaks. For example, Customers becomes SELECT * FROM [Customers].
        if (options == adCmdTable || options == adCmdTableDirect ||
            (!trimmed.contains(u' ') && !trimmed.contains(u'\n') && !trimmed.isEmpty())) {
            // A table name: its rows.
            QString table = trimmed;
            if (table.startsWith(u'[') && table.endsWith(u']'))
                table = table.mid(1, table.size() - 2);
            // Brackets left inside the name are refused, so the name cannot end the quoted
            // identifier early.
            if (table.contains(u']') || table.contains(u'['))
                Fail("msgNoSuchTable", {trimmed});
            source = QStringLiteral("SELECT * FROM [%1]").arg(table);
        }
        m_source = Text(args, 0).isEmpty() ? m_source : Text(args, 0);
        TAdoConnection* connection = nullptr;
        // Only an object argument replaces the active connection. Anything that is not a
        // connection object leaves connection null, and OpenSql then uses the data connection
        // directly.
        if (!Missing(args, 1) && args[1].Kind() == TScriptValue::TKind::Object)
            m_activeConnection = args[1].Object();
        if (m_activeConnection)
            connection = dynamic_cast<TAdoConnection*>(m_activeConnection.get());
        OpenSql(source, {}, connection);
    } else if (name == u"Close") {
        CheckOpen();
        Reset();
    } else if (name == u"MoveFirst") {
        MoveTo(0);
    } else if (name == u"MoveNext") {
        CheckOpen();
        // MoveNext at EOF fails instead of staying put.
        if (m_eof)
            Fail("msgNoCurrentRecord");
        MoveTo(m_position + 1);
    } else if (name == u"MovePrevious") {
        CheckOpen();
        if (m_cursorType == adOpenForwardOnly)
            Fail("msgForwardOnly");
        if (m_bof)
            Fail("msgNoCurrentRecord");
        MoveTo(m_position - 1);
    } else if (name == u"MoveLast") {
        CheckOpen();
        // Reads every remaining row, then moves to the last one. With no rows it moves to 0, which
        // ends with both BOF and EOF set.
        while (ReadRow()) {
        }
        MoveTo(std::max<qsizetype>(0, m_firstKept + m_rows.size() - 1));
    } else if (name == u"Move") {
        CheckOpen();
        // The step is added to the position, with a floor of -1. For example, position 2 and
        // Move(-5) go to -1, which is before the first row on a scrollable recordset and refused
        // on a forward-only one.
        MoveTo(std::max<qsizetype>(-1, m_position + Int(args, 0, 0)));
    } else if (name == u"Requery") {
        CheckOpen();
        // Clears the kept rows and reads again from the reader's start, ending on the first row.
        m_reader->Rewind();
        m_rows.clear();
        m_firstKept = 0;
        m_exhausted = false;
        MoveTo(0);
    } else if (name == u"GetString") {
        // Columns separated by tabs, rows ended by CR, from the current row on.
        CheckOpen();
        const QString columnDelimiter = Missing(args, 2) ? QStringLiteral("\t") : Text(args, 2);
        const QString rowDelimiter = Missing(args, 3) ? QStringLiteral("\r") : Text(args, 3);
        const QString nullText = Text(args, 4);
        QString text;
        // This consumes the recordset, which is left at EOF. Null fields give the fifth argument
        // (empty when missing), and other values go through FieldText. For example, rows ("x","a")
        // and ("y",null) give "x\ta\ry\t\r".
        while (!m_eof) {
            for (int i = 0; i < FieldCount(); ++i) {
                const TScriptValue v = FieldValue(i);
                text += v.Kind() == TScriptValue::TKind::Null ? nullText : FieldText(v);
                text += i + 1 < FieldCount() ? columnDelimiter : rowDelimiter;
            }
            MoveTo(m_position + 1);
        }
        result = TScriptValue::FromText(text);
    }
}

void TAdoRecordset::OpenSql(const QString& sql, const QVariantHash& params,
                            TAdoConnection* connection) {
    // Jet DDL, and statements whose reader returns no rows, run as writes and leave the recordset
    // closed. They go through the connection object's Write when there is one, or otherwise
    // through a write scope of their own. A row-returning statement keeps its reader and moves to
    // the first row.
    Reset();
    m_source = sql;
    // Without a connection object, DataConnection is used, and it fails when the data database is
    // not connected.
    TConnection& data = connection ? connection->Data() : DataConnection(Context());
    if (IsJetDDL(sql)) {
        if (connection)
            connection->Write(sql, params);
        else
            RunWrites(data, {{sql, params}});
        return;
    }
    auto reader = std::make_unique<TRowReader>(data, sql, params);
    if (!reader->ReturnsRows()) {
        reader.reset();
        if (connection)
            connection->Write(sql, params);
        else
            RunWrites(data, {{sql, params}});
        return;
    }
    m_reader = std::move(reader);
    MoveTo(0);
}

} // namespace adodetail

using namespace adodetail;

std::shared_ptr<IScriptDispatch> CreateAdoConnection(const TAutomationContext& context) {
    return std::make_shared<TAdoConnection>(context);
}

std::shared_ptr<IScriptDispatch> CreateAdoRecordset(const TAutomationContext& context) {
    return std::make_shared<TAdoRecordset>(context);
}
