// Record operations of TADOTable: insert, edit, post, cancel and delete.
#include "UDataSetSupport.h"

#include "UDatabase.h"
#include "UJetSchema.h"
#include "UJetSql.h"
#include "ULog.h"
#include "UMessages.h"
#include "jet/JetValues.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

// --- Record operations --------------------------------------------------------

void TADOTable::BeginInsert(bool append) {
    // BeforeInsert and BeforeScroll are emitted before CheckBrowseMode posts or cancels a pending
    // change, so a failing Post of that change throws after those two events but before the insert
    // begins.
    CheckActive();
    emit BeforeInsert();
    emit BeforeScroll();
    CheckBrowseMode();
    // The position and BOF/EOF flags that Cancel restores are taken after CheckBrowseMode, because
    // posting a pending insert there moves m_current to that new row.
    d->beforeInsert = m_current;
    d->bofBefore = m_bof;
    d->eofBefore = m_eof;
    // Worked example: with 5 keys, Append gives 5 (after the last row) and Insert on current row 2
    // gives 2 (before it); on an empty set, where m_current can be -1, std::max gives 0.
    m_insertAt = append ? int(m_keys.size()) : std::max(m_current, 0);
    // The buffer starts all null and no field counts as changed, so Post writes only the fields
    // set after this point.
    m_buffer = NullRow();
    d->changed.fill(false, m_fields.size());
    m_modified = false;
    m_bof = m_eof = false;
    SetState(TDataSetState::Insert);
    Notify(TDataEvent::DataSetChange);
    emit AfterInsert();
    emit AfterScroll();
}

void TADOTable::Insert() {
    BeginInsert(false);
}

void TADOTable::Append() {
    BeginInsert(true);
}

void TADOTable::Edit() {
    CheckActive();
    // A second Edit or Edit during an insert keeps the buffer and its changes as they are.
    if (m_state == TDataSetState::Edit || m_state == TDataSetState::Insert)
        return;
    if (m_keys.isEmpty()) {
        // Typing into an empty form creates a record.
        BeginInsert(false);
        return;
    }
    emit BeforeEdit();
    // The row as stored now: edits start from what another window may have written.
    QList<QVariant> row = FetchRow(m_current);
    m_row = row;
    m_buffer = std::move(row);
    // Only fields set after this point go into the UPDATE; the rest of the re-read row is left
    // untouched on disk.
    d->changed.fill(false, m_fields.size());
    m_modified = false;
    SetState(TDataSetState::Edit);
    Notify(TDataEvent::RecordChange);
    emit AfterEdit();
}

void TADOTable::Post() {
    CheckActive();
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        return;
    // std::exchange reads and clears the flag at once: when CheckBrowseMode has already sent
    // UpdateRecord it is not sent twice, and the next Post asks the controls again.
    if (!std::exchange(d->controlsAsked, false))
        Notify(TDataEvent::UpdateRecord);
    emit BeforePost();
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        return; // the handler ended the change itself
    // A missing required value throws before anything is written, leaving the data set in Edit or
    // Insert so the user can complete the row; key fields are skipped since they are not written
    // from the buffer.
    for (int i = 0; i < m_fields.size(); ++i) {
        const TFieldDef& f = m_fields[i];
        if (f.Required && !f.Key && m_buffer.value(i).isNull())
            throw EDatabaseError(DatabaseMessage("msgFieldRequired", {f.Name}));
    }

    const bool inserting = m_state == TDataSetState::Insert;
    // Key columns are never in the column lists of the INSERT or UPDATE, even when changed; a
    // changed rowid alias is handled after the write.
    QList<int> written;
    for (int i = 0; i < m_fields.size(); ++i)
        if (d->changed.value(i) && !m_fields[i].Key)
            written.append(i);
    qint64 newKey = 0;
    // An edit that changed nothing skips the database entirely; an insert always writes a row,
    // even with no field set.
    if (inserting || !written.isEmpty()) {
        // A throw before Commit leaves the transaction or savepoint to the scope's destructor.
        TWriteScope scope(*m_connection);
        // A unique text field holds each value once under Jet's comparison:
        // its index (SQLite's NOCASE) refuses the spellings that differ in
        // ASCII letter case only; the others are looked for here.
        for (int i : written) {
            // Skipped: columns without their own unique index, null values, and names holding ']'
            // that cannot sit between the brackets of the Jet text.
            if (!d->uniqueText.contains(i) || m_buffer.value(i).isNull() ||
                m_fields[i].Name.contains(u']'))
                continue;
            // Finds rows equal to the new value under the column's own comparison yet different
            // under NOCASE, exactly the ones the NOCASE unique index lets through.
            QString jet = QStringLiteral("SELECT ") + kKeyPlaceholder + QStringLiteral(" FROM ") +
                          kTablePlaceholder + QStringLiteral(" WHERE [") + m_fields[i].Name +
                          QStringLiteral("] = :") + kSeekParameter + QStringLiteral(" AND [") +
                          m_fields[i].Name + QStringLiteral("] <> :") + kSeekParameter +
                          QStringLiteral(" COLLATE NOCASE");
            // When editing, the row's own stored value is excluded by its key, so saving a row
            // unchanged in that column is not a duplicate of itself.
            if (!inserting)
                jet += QStringLiteral(" AND ") + kKeyPlaceholder + QStringLiteral(" <> ") +
                       QString::number(m_keys[m_current]);
            TStatement stmt = d->Prepare(jet, m_buffer[i]);
            if (stmt.Next())
                throw EDatabaseError(DatabaseMessage(
                    "msgDuplicateValue",
                    {m_buffer[i].toString(),
                     m_fields[i].Caption.isEmpty() ? m_fields[i].Name : m_fields[i].Caption}));
        }
        QString sql;
        // With no field set, the engine fills every column with its defaults.
        if (inserting && written.isEmpty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(d->quotedTable);
        } else if (inserting) {
            QStringList names, marks;
            for (int i : written) {
                names.append(QuoteName(m_fields[i].Name));
                marks.append(QStringLiteral("?"));
            }
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(d->quotedTable, names.join(QStringLiteral(", ")),
                           marks.join(QStringLiteral(", ")));
        } else {
            QStringList sets;
            for (int i : written)
                sets.append(QuoteName(m_fields[i].Name) + QStringLiteral("=?"));
            sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3=?")
                      .arg(d->quotedTable, sets.join(QStringLiteral(", ")), d->keySql);
        }
        {
            TStatement stmt = d->Statement(sql);
            // Parameters are numbered in the order of written, and the key takes the last one:
            // with two written fields they bind to 1 and 2 and the key to 3.
            int index = 1;
            for (int i : written)
                stmt.Bind(index++, m_buffer[i]);
            if (!inserting)
                stmt.BindInteger(index, m_keys[m_current]);
            QString error;
            // An empty result means the engine refused the write; FailWrite throws with a user
            // message.
            const std::optional<qint64> changes = stmt.TryExecute(&error);
            if (!changes)
                FailWrite(error);
            // An UPDATE that touched no row means no row with this key is stored any more, for
            // example after another window deleted it.
            if (!inserting && *changes == 0)
                throw EDatabaseError(DatabaseMessage("msgRecordMissing"));
            newKey = inserting ? stmt.LastInsertId() : m_keys[m_current];
            // A column that is SQLite's rowid, changed by hand, moves the row's key.
            if (!inserting && d->aliasField >= 0 && d->changed.value(d->aliasField) &&
                !m_buffer[d->aliasField].isNull())
                newKey = m_buffer[d->aliasField].toLongLong();
        }
        // The in-memory key list changes only after the commit, so any failure above leaves the
        // data set's rows and position as they were.
        scope.Commit();
    }

    if (inserting) {
        // The new key goes where the insert began, not where the table's order would put it:
        // appended rows stay last until the data set is read again.
        m_keys.insert(m_insertAt, newKey);
        m_current = m_insertAt;
        m_bof = m_eof = false;
    } else {
        m_keys[m_current] = newKey;
    }
    m_insertAt = -1;
    m_buffer.clear();
    d->changed.fill(false, m_fields.size());
    m_modified = false;
    try {
        // Re-reading shows the row as stored, with the defaults and conversions the engine
        // applied.
        FetchCurrent();
    } catch (const ERuntimeError&) {
        m_row = NullRow(); // stored all the same; shown again at the next move
    }
    SetState(TDataSetState::Browse);
    Notify(TDataEvent::DataSetChange);
    emit AfterPost();
}

// A write the engine refused. A value already stored in a unique column is
// reported with the value and the column's caption (its name when it has none).
void TADOTable::FailWrite(const QString& text) const {
    static const QString unique = QStringLiteral("UNIQUE constraint failed: ");
    if (text.startsWith(unique)) {
        const QString column = text.mid(unique.size()).section(u',', 0, 0).section(u'.', -1);
        const int field = FieldIndex(column);
        if (field >= 0) {
            const TFieldDef& def = m_fields[field];
            LogLine(QStringLiteral("database"), text);
            TConnection::Fail(
                DatabaseMessage("msgDuplicateValue",
                                {AsString(field), def.Caption.isEmpty() ? def.Name : def.Caption}));
        }
    }
    TConnection::FailForUser(text);
}

void TADOTable::Cancel() {
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        return;
    emit BeforeCancel();
    // Only an insert moved the position; an edit leaves it where it was.
    if (m_state == TDataSetState::Insert) {
        m_current = d->beforeInsert;
        m_bof = d->bofBefore;
        m_eof = d->eofBefore;
    }
    m_insertAt = -1;
    m_buffer.clear();
    d->changed.fill(false, m_fields.size());
    m_modified = false;
    SetState(TDataSetState::Browse);
    Notify(TDataEvent::DataSetChange);
    emit AfterCancel();
}

void TADOTable::Delete() {
    CheckActive();
    if (m_state == TDataSetState::Insert) {
        // The new row is not stored yet: deleting it is dropping it.
        Cancel();
        return;
    }
    // With no rows there is no current key to delete.
    if (m_keys.isEmpty())
        throw EDatabaseError(DatabaseMessage("msgDataSetEmpty"));
    emit BeforeDelete();
    emit BeforeScroll();
    {
        TWriteScope scope(*m_connection);
        {
            TStatement stmt = d->Statement(
                QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(d->quotedTable, d->keySql));
            stmt.BindInteger(1, m_keys[m_current]);
            stmt.Execute();
        }
        scope.Commit();
    }
    // The next row slides into the current index; deleting the last row moves back one. With 3
    // keys and current 2, current becomes 1; deleting the only row leaves current at -1 with BOF
    // and EOF set.
    m_keys.removeAt(m_current);
    if (m_current >= m_keys.size())
        m_current = int(m_keys.size()) - 1;
    m_buffer.clear();
    d->changed.fill(false, m_fields.size());
    m_modified = false;
    m_bof = m_eof = m_keys.isEmpty();
    try {
        FetchCurrent();
    } catch (const ERuntimeError&) {
        m_row = NullRow();
    }
    SetState(TDataSetState::Browse);
    Notify(TDataEvent::DataSetChange);
    emit AfterDelete();
    emit AfterScroll();
}

void TADOTable::CheckBrowseMode() {
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        return;
    // Text being typed counts as a change.
    Notify(TDataEvent::UpdateRecord);
    // Changes are posted only when something was modified; an untouched edit or insert is
    // cancelled, so an empty new row is never stored here.
    if (m_modified) {
        // Tells Post the controls were just asked, so it does not send UpdateRecord a second time.
        d->controlsAsked = true;
        Post();
    } else {
        Cancel();
    }
}
