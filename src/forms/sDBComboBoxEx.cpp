/*
 * Fills the combo box's items from the first column of a read-only statement on ListConnection,
 * and leaves the list empty when there is no statement or the statement fails.
 */
#include "sDBComboBoxEx.h"

#include "UDatabase.h"
#include "UExceptions.h"
#include "UMessages.h"

TsDBComboboxEX::TsDBComboboxEX(QWidget* parent) : TDBComboBox(parent) {}

void TsDBComboboxEX::FillListItems() {
    // A statement of only whitespace counts as none and simply empties the list.
    if (ListSQL.trimmed().isEmpty()) {
        SetItems({});
        return;
    }
    QStringList items;
    try {
        if (!ListConnection)
            throw EDatabaseError(DatabaseMessage("msgNotOpen"));
        // The list's statement is built from the application's definitions:
        // it may only read.
        CheckReadOnlyStatement(*ListConnection, ListSQL);
        TQuery query(*ListConnection);
        query.SetSQL(ListSQL);
        query.Open();
        for (; !query.Eof(); query.Next())
            items.append(query.AsString(0));
    } catch (...) {
        // On any failure the list is emptied before the error is passed on, so no items from an
        // earlier fill remain.
        SetItems({});
        throw;
    }
    SetItems(items);
}
