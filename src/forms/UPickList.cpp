/*
 * Builds the one pick-list dialog of the run and shows it. The constructor lays out a two-column
 * list whose second, hidden column holds each entry's value, and binds the OK and Cancel actions
 * to their buttons so that OK is enabled only while a row is selected. Clear, Add, IndexOf and
 * Count manage the entries between showings. Execute sets the caption, drops the earlier choice,
 * then shows the dialog (or calls Prompt instead) and returns the selected row's hidden value only
 * when the result is Accepted. The run's instance is kept by SetPickList and read back by
 * PickList.
 */
#include "UPickList.h"

#include "ULang.h"
#include "UReflection.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A guarded pointer: once the dialog is destroyed, PickList gives null instead of a dangling
// pointer.
QPointer<TfrmPickList> g_pickList;

// A push button that shows its action's text and state and triggers it.
void BindButton(QPushButton* button, QAction* action) {
    // Run once now and again on every change of the action, so a new text or a disabled OK reaches
    // the button.
    auto sync = [button, action] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
    };
    sync();
    QObject::connect(action, &QAction::changed, button, sync);
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
}

} // namespace

TfrmPickList::TfrmPickList(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName(QStringLiteral("frmPickList"));
    MarkAsWindow(this);
    setWindowTitle(QStringLiteral("frmPickList"));
    setModal(true);
    resize(340, 320);

    lvPickList = new QTreeWidget(this);
    lvPickList->setObjectName(QStringLiteral("lvPickList"));
    lvPickList->setColumnCount(2);
    lvPickList->setHeaderHidden(true);
    lvPickList->setRootIsDecorated(false);
    lvPickList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvPickList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvPickList->setSelectionMode(QAbstractItemView::SingleSelection);
    lvPickList->header()->setStretchLastSection(false);
    lvPickList->setColumnWidth(0, 300);
    // The value column is there for the program, not for the eye.
    lvPickList->setColumnWidth(1, 0);
    lvPickList->setColumnHidden(1, true);

    actOk = new QAction(QStringLiteral("actOk"), this);
    actOk->setObjectName(QStringLiteral("actOk"));
    // Nothing is selected yet; the selection handler below enables OK.
    actOk->setEnabled(false);
    actCancel = new QAction(QStringLiteral("actCancel"), this);
    actCancel->setObjectName(QStringLiteral("actCancel"));

    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // Return presses OK, which still accepts only through the action's check of the selection.
    btnOk->setDefault(true);
    BindButton(btnOk, actOk);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    BindButton(btnCancel, actCancel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lvPickList);
    layout->addLayout(buttons);

    connect(lvPickList, &QTreeWidget::itemSelectionChanged, this,
            [this] { actOk->setEnabled(!lvPickList->selectedItems().isEmpty()); });
    // Going through the action lets a disabled OK block the double-click too.
    connect(lvPickList, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (actOk->isEnabled())
            actOk->trigger();
    });
    // The selection is checked again because the action can be triggered from code as well as from
    // the button.
    connect(actOk, &QAction::triggered, this, [this] {
        if (!lvPickList->selectedItems().isEmpty())
            accept();
    });
    connect(actCancel, &QAction::triggered, this, &QDialog::reject);

    Language().ApplyToForm(this);
}

void TfrmPickList::Clear() {
    lvPickList->clear();
}

void TfrmPickList::Add(const QString& title, const QString& value) {
    // The tree owns the new row and appends it at the end. Duplicate titles are allowed, and
    // IndexOf finds the first of them.
    new QTreeWidgetItem(lvPickList, QStringList{title, value});
}

int TfrmPickList::IndexOf(const QString& title) const {
    for (int i = 0; i < lvPickList->topLevelItemCount(); ++i)
        if (lvPickList->topLevelItem(i)->text(0) == title)
            return i;
    return -1;
}

int TfrmPickList::Count() const {
    return lvPickList->topLevelItemCount();
}

QString TfrmPickList::Execute(const QString& title) {
    // Without a title of its own, the dialog shows its usual caption.
    setWindowTitle(title.isEmpty() ? Language().FormText(this, QStringLiteral("Caption"),
                                                         QStringLiteral("frmPickList"))
                                   : title);
    // The choice is made anew at every showing.
    lvPickList->clearSelection();
    lvPickList->setCurrentItem(nullptr);
    // A Prompt that only reads result() sees Rejected unless it accepted the dialog itself.
    setResult(QDialog::Rejected);
    int result = QDialog::Rejected;
    if (Prompt) {
        // No window is shown and no centring is done on this path.
        result = Prompt(*this);
    } else {
        // The frame is centred on the parent's screen, or on the primary screen without a parent;
        // nothing moves when there is no screen.
        if (const QScreen* screen =
                parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        lvPickList->setFocus();
        result = exec();
    }
    // Any result other than Accepted gives empty text, as does an entry added with an empty value.
    if (result != QDialog::Accepted)
        return QString();
    const QList<QTreeWidgetItem*> selected = lvPickList->selectedItems();
    // Selection is single, so at most one row is selected; its column 1 holds the value.
    return selected.isEmpty() ? QString() : selected.first()->text(1);
}

TfrmPickList* PickList() {
    return g_pickList.data();
}

void SetPickList(TfrmPickList* pickList) {
    g_pickList = pickList;
}
