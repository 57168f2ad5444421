#pragma once

// TStatement: the one way a statement reaches the database. It prepares a
// statement on an open TConnection (UDatabase.h), binds values, steps through
// the rows and reads their values; the statement is finalized when the object
// goes. The text is what the engine runs: Jet SQL is translated first
// (TranslateJetSql, or TQuery which does it). Errors raise EDatabaseError with
// the engine's message, or, for statements whose failure is shown to the
// user, with its French form (TConnection::UserEngineMessage).

#include "UEngine.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

class TConnection;

class TStatement {
public:
    // How an engine error is raised.
    enum class TErrors {
        Engine, // the engine's own message
        User,   // the usual English texts given in French
    };

    TStatement() = default;
    // Prepares the first statement of sql. Raises EDatabaseError when the
    // connection is closed, the engine refuses the text or it holds no
    // statement.
    TStatement(TConnection& connection, const QString& sql, TErrors errors = TErrors::Engine);
    // The same on an engine connection of its own (a file being built).
    TStatement(std::shared_ptr<TEngineConnection> engine, const QString& sql,
               TErrors errors = TErrors::Engine);
    ~TStatement();
    TStatement(TStatement&& other) noexcept;
    TStatement& operator=(TStatement&& other) noexcept;
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    bool Prepared() const { return m_statement != nullptr; }
    explicit operator bool() const { return Prepared(); }

    // Steps to the next row: true when there is one, false at the end.
    bool Next();
    // Runs the statement to its end; the number of rows it changed.
    qint64 Execute();
    // The same, an engine error given back instead of raised: no value, and
    // the engine's message in error.
    std::optional<qint64> TryExecute(QString* error);
    // The key of the row the last insert of the connection added.
    qint64 LastInsertId() const;
    // Back before the first row (the bindings stay), or with the bindings
    // cleared too.
    void Reset();
    void ClearBindings();

    // Parameters count from 1. Bind takes a value as the data database
    // stores it: null, integers, reals, bytes as a blob (an empty one stays a
    // blob), booleans as Jet's -1 / 0, dates as their ISO text, anything else
    // as text.
    int ParameterCount() const;
    void Bind(int index, const QVariant& value);
    void BindNull(int index);
    void BindInteger(int index, qint64 value);
    void BindReal(int index, double value);
    void BindText(int index, const QString& value);
    void BindBlob(int index, const QByteArray& value);

    // Columns count from 0; values are those of the current row.
    int ColumnCount() const;
    QString ColumnName(int column) const;
    QString DeclaredType(int column) const;
    TEngineType Type(int column) const;
    bool IsNull(int column) const { return Type(column) == TEngineType::Null; }
    // A value as it is stored: null, qint64, double, QString or QByteArray.
    QVariant Value(int column) const;
    qint64 Integer(int column) const;
    double Real(int column) const;
    QString Text(int column) const;
    QByteArray Blob(int column) const;

    // Whether running it leaves the database unchanged; whether it explains
    // another statement instead of running it; its text.
    bool ReadOnly() const;
    bool Explains() const;
    QString Sql() const;

    // Raises the connection's last error as this statement raises errors.
    [[noreturn]] void Fail() const;

private:
    void Prepare(const QString& sql);
    TEngineStatement& Get() const;
    void Check(bool ok) const {
        if (!ok)
            Fail();
    }

    std::shared_ptr<TEngineConnection> m_engine;
    std::unique_ptr<TEngineStatement> m_statement;
    TErrors m_errors = TErrors::Engine;
};
