/*
 * Wraps one statement of the engine layer for the rest of the store, holding a shared_ptr to the
 * engine connection beside it so that the connection object outlives the statement. Construction
 * prepares exactly one statement and refuses text holding a second. Callers then bind values at
 * 1-based indexes, with QVariant mapped to Jet's storage conventions, and either call Next once
 * per row and read columns or run to the end with Execute or TryExecute. Every error path ends in
 * TConnection::Fail, or in FailForUser when TErrors::User was given. Every access goes through
 * Get, which fails with msgNotOpen once the statement is gone.
 */
#include "UStatement.h"

#include "UDatabase.h"
#include "UMessages.h"

#include <QDateTime>
#include <utility>

// Engine() is null when the connection is not open, which fails before any Prepare.
TStatement::TStatement(TConnection& connection, const QString& sql, TErrors errors)
    : m_engine(connection.Engine()), m_errors(errors) {
    if (!m_engine)
        TConnection::Fail(DatabaseMessage("msgNotOpen"));
    Prepare(sql);
}

TStatement::TStatement(std::shared_ptr<TEngineConnection> engine, const QString& sql,
                       TErrors errors)
    : m_engine(std::move(engine)), m_errors(errors) {
    if (!m_engine)
        TConnection::Fail(DatabaseMessage("msgNotOpen"));
    Prepare(sql);
}

TStatement::~TStatement() = default;

// The moved-from object keeps no statement, so any later use of it fails in Get with msgNotOpen.
TStatement::TStatement(TStatement&& other) noexcept
    : m_engine(std::move(other.m_engine)), m_statement(std::move(other.m_statement)),
      m_errors(other.m_errors) {}

TStatement& TStatement::operator=(TStatement&& other) noexcept {
    // The statement goes before the connection it was prepared on.
    m_statement = std::move(other.m_statement);
    m_engine = std::move(other.m_engine);
    m_errors = other.m_errors;
    return *this;
}

namespace {

// Whether a text holds a statement, or something the engine refuses, beyond
// blanks, comments and semicolons.
bool HoldsStatement(TEngineConnection& engine, QString text) {
    // Each Prepare compiles one statement and reports how far it read; the prepared statement is
    // dropped at once. A null result without failure means only blanks, comments or semicolons
    // were read: they are cut off and the rest is tried.
    while (!text.isEmpty()) {
        qsizetype next = text.size();
        if (engine.Prepare(text, &next) || engine.Failure() != TEngineFailure::None)
            return true;
        // A Prepare that read nothing would otherwise loop forever.
        if (next <= 0)
            return false;
        text.remove(0, next);
    }
    return false;
}

} // namespace

// A null statement with a failure reports the engine's message; one without means the text held no
// statement, for example "  ; -- note", and fails with msgStatementEmpty.
void TStatement::Prepare(const QString& sql) {
    qsizetype rest = sql.size();
    m_statement = m_engine->Prepare(sql, &rest);
    if (!m_statement) {
        if (m_engine->Failure() != TEngineFailure::None)
            Fail();
        TConnection::Fail(DatabaseMessage("msgStatementEmpty"));
    }
    // One statement runs. Anything after it is refused, as Jet refuses it:
    // dropped without a word, it would also leave the parameters it names to
    // be bound to the first statement.
    if (rest < sql.size() && HoldsStatement(*m_engine, sql.mid(rest))) {
        // Dropped first, so that no statement accepted only in part stays in the object.
        m_statement.reset();
        TConnection::Fail(DatabaseMessage("msgTextAfterStatement"));
    }
}

// The message is the engine's current error, read when the failure happens.
void TStatement::Fail() const {
    const QString message = m_engine ? m_engine->ErrorMessage() : QString();
    if (m_errors == TErrors::User)
        TConnection::FailForUser(message);
    TConnection::Fail(message);
}

TEngineStatement& TStatement::Get() const {
    if (!m_statement)
        TConnection::Fail(DatabaseMessage("msgNotOpen"));
    return *m_statement;
}

// The reset leaves the statement ready to run again after the error.
bool TStatement::Next() {
    switch (Get().Step()) {
    case TEngineStatement::TStep::Row:
        return true;
    case TEngineStatement::TStep::Done:
        return false;
    case TEngineStatement::TStep::Error:
        break;
    }
    // The message is read before the reset, which may replace it.
    const QString message = m_engine->ErrorMessage();
    m_statement->Reset();
    if (m_errors == TErrors::User)
        TConnection::FailForUser(message);
    TConnection::Fail(message);
}

// Changes belongs to the connection: it counts the rows of the last finished INSERT, UPDATE or
// DELETE, so it is read before the reset; after a SELECT it still gives an earlier statement's
// count.
qint64 TStatement::Execute() {
    while (Next()) {
    }
    const qint64 changes = m_engine->Changes();
    m_statement->Reset();
    return changes;
}

// Runs as Execute does, but an error returns nullopt with the engine's message instead of failing.
std::optional<qint64> TStatement::TryExecute(QString* error) {
    TEngineStatement& s = Get();
    TEngineStatement::TStep step;
    while ((step = s.Step()) == TEngineStatement::TStep::Row) {
    }
    if (step == TEngineStatement::TStep::Error) {
        if (error)
            *error = m_engine->ErrorMessage();
        s.Reset();
        return std::nullopt;
    }
    const qint64 changes = m_engine->Changes();
    s.Reset();
    return changes;
}

qint64 TStatement::LastInsertId() const {
    return m_engine ? m_engine->LastInsertId() : 0;
}

void TStatement::Reset() {
    Get().Reset();
}

// The reset comes first because SQLite refuses new bindings while a statement is running, so the
// binds that follow would fail.
void TStatement::ClearBindings() {
    TEngineStatement& s = Get();
    s.Reset();
    s.ClearBindings();
}

int TStatement::ParameterCount() const {
    return Get().ParameterCount();
}

void TStatement::BindNull(int index) {
    Check(Get().BindNull(index));
}

void TStatement::BindInteger(int index, qint64 value) {
    Check(Get().BindInteger(index, value));
}

void TStatement::BindReal(int index, double value) {
    Check(Get().BindReal(index, value));
}

void TStatement::BindText(int index, const QString& value) {
    Check(Get().BindText(index, value));
}

void TStatement::BindBlob(int index, const QByteArray& value) {
    Check(Get().BindBlob(index, value));
}

// An invalid or null QVariant binds NULL; a bool binds -1 or 0 as Jet stores it; an unsigned
// 64-bit value above the qint64 range wraps, so 2^63 binds as -2^63. Anything not listed binds its
// toString text.
void TStatement::Bind(int index, const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        BindNull(index);
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        BindInteger(index, value.toBool() ? -1 : 0); // Jet's true
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        BindInteger(index, value.toLongLong());
        return;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        BindInteger(index, qint64(value.toULongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        BindReal(index, value.toDouble());
        return;
    case QMetaType::QByteArray:
        BindBlob(index, value.toByteArray());
        return;
    case QMetaType::QDateTime:
        // Dates as the data database stores them.
        BindText(index, JetDateText(value.toDateTime()));
        return;
    default:
        BindText(index, value.toString());
        return;
    }
}

int TStatement::ColumnCount() const {
    return Get().ColumnCount();
}

QString TStatement::ColumnName(int column) const {
    return Get().ColumnName(column);
}

QString TStatement::DeclaredType(int column) const {
    return Get().ColumnDeclaredType(column);
}

TEngineType TStatement::Type(int column) const {
    return Get().ColumnType(column);
}

// The variant's type follows the storage class of this row's value, qint64, double, QString or
// QByteArray; NULL gives an invalid QVariant.
QVariant TStatement::Value(int column) const {
    const TEngineStatement& s = Get();
    switch (s.ColumnType(column)) {
    case TEngineType::Integer:
        return QVariant(s.ColumnInteger(column));
    case TEngineType::Real:
        return QVariant(s.ColumnReal(column));
    case TEngineType::Text:
        return QVariant(s.ColumnText(column));
    case TEngineType::Blob:
        return QVariant(s.ColumnBlob(column));
    case TEngineType::Null:
        break;
    }
    return {};
}

// The typed readers convert whatever the value holds by SQLite's rules, so Integer on a text
// column parses the text.
qint64 TStatement::Integer(int column) const {
    return Get().ColumnInteger(column);
}

double TStatement::Real(int column) const {
    return Get().ColumnReal(column);
}

QString TStatement::Text(int column) const {
    return Get().ColumnText(column);
}

QByteArray TStatement::Blob(int column) const {
    return Get().ColumnBlob(column);
}

bool TStatement::ReadOnly() const {
    return Get().ReadOnly();
}

bool TStatement::Explains() const {
    return Get().Explains();
}

QString TStatement::Sql() const {
    return Get().Sql();
}
