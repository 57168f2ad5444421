#pragma once

#include "UDBControls.h"

class TConnection;

// The list combo box of List fields: a data-bound combo box whose items come
// from a statement run on a connection.
//   ListType 0: the lines of the field's VALUES, choice only, filled once;
//   1: the values stored in the column, free typing, refilled after post and delete;
//   2: the values of another form's column, choice only, filled at activation;
//   3: the profile names (on the resource database), free typing, filled once.
// Other list types make an empty combo box that takes typed text.
class TsDBComboboxEX : public TDBComboBox {
    Q_OBJECT

public:
    explicit TsDBComboboxEX(QWidget* parent = nullptr);

    TConnection* ListConnection = nullptr;
    QString ListSQL;
    int ListType = 0;

    // Empties the items; when ListSQL is set, runs it on ListConnection and
    // appends the first column of each row, as text, in row order. Engine
    // errors are raised (EDatabaseError). The value shown stays.
    void FillListItems();
};
