#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class TConnection;
struct TSchemaDetails;

// Brings the data database in line with the form definitions of the resource
// database: one table per form with the key ID and one column per data field,
// columns added, altered and dropped, tables no form names dropped, unique
// indexes rebuilt.
class TdmDBUpdate {
public:
    static const char* const qrySelectTables;
    static const char* const qrySelectFields;
    static const char* const qrySelectIndexes;

    TdmDBUpdate(TConnection& resources, TConnection& data);

    // Runs the synchronisation. The data database is created when its file is
    // missing (or a Jet one converted) and opened when it is closed. The names
    // of the definitions are checked first (see Refusals), then the changes
    // are planned; when one of them loses data a copy of the file is kept
    // (see Copy) before the first is made. The changes of each table are made
    // in one transaction. An error other than a failed unique index stops the
    // run and is raised (EDatabaseError); the tables done before it stay done.
    void SynchronizeDataSchema();

    // Receives the text of each unique index that could not be created; by
    // default it goes to the store's reports (an error box in the program).
    std::function<void(const QString& message)> OnIndexError;

    // The Jet statements of the last run, in order, as built.
    const QStringList& Statements() const { return m_statements; }
    // What the last run changed, one line each, in the user's language.
    const QStringList& Changes() const { return m_changes; }
    // Definitions the last run refused (a name the data database cannot hold,
    // a field named as the key), one line each, in the user's language; their
    // tables and columns were left as they were.
    const QStringList& Refusals() const { return m_refusals; }
    // The copy of the data database made before the last run changed it in a
    // way that loses data (a table or column dropped, a type changed); empty
    // when none was needed.
    const QString& Copy() const { return m_copy; }

    // How many copies are kept beside the data database.
    static constexpr int KeptCopies = 5;

private:
    struct TStep;
    struct TTablePlan;
    bool Run(const QString& jet, bool ignoreErrors = false, TSchemaDetails* details = nullptr);
    void Change(const char* key, std::initializer_list<QString> args);
    void Refuse(const QString& form, const QString& table, const QString& field, const char* why);
    void Apply(const TStep& step);
    void KeepCopy();

    TConnection& m_resources;
    TConnection& m_data;
    QStringList m_statements;
    QStringList m_changes;
    QStringList m_refusals;
    QString m_copy;
};
