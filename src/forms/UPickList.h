#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QAction;
class QPushButton;
class QTreeWidget;

// The pick list: one dialog shared by the whole program in which a script
// offers the user a choice of entries, each a title shown and a hidden value.
// The entries stay from one showing to the next until they are cleared.
class TfrmPickList : public QDialog {
    Q_OBJECT

public:
    explicit TfrmPickList(QWidget* parent = nullptr);

    QTreeWidget* lvPickList = nullptr;
    QAction* actOk = nullptr;
    QAction* actCancel = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    void Clear();
    void Add(const QString& title, const QString& value);
    // The index of the entry whose title equals `title` exactly (letter case
    // counts); -1 when none.
    int IndexOf(const QString& title) const;
    int Count() const;

    // Shows the dialog modally; a non-empty title replaces the caption. The
    // hidden value of the selected entry after OK, empty after Cancel.
    QString Execute(const QString& title = QString());
    // Tests replace the modal showing by this; it returns the dialog's result.
    std::function<int(TfrmPickList&)> Prompt;
};

// The pick list of the run, created at start; null before.
TfrmPickList* PickList();
void SetPickList(TfrmPickList* pickList);
