/*
 * Dialog that lists the skins a manager finds and previews the selected one with a second manager
 * drawing only on a sample window, so the main manager changes only in ShowSkinChooser after OK.
 * Each showing runs FormShow: the preview and its manager are built once, the list is refilled,
 * the manager's current skin is selected, and lbxSkinsClick loads it into the preview and enables
 * OK. Selection changes go through lbxSkinsClick; double-click goes through OK. The destructor
 * drops the preview manager before the preview widget it draws on.
 */
#include "USelectSkin.h"

#include "ULang.h"
#include "USM.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A small window with the kinds of controls a skin styles: a tab strip, a
// form's edits and buttons, and a grid.
QWidget* BuildPreview(QWidget* parent) {
    // Auto-filling the background makes the preview paint its own palette's Window colour instead
    // of showing the panel behind it; the object names let a sheet style these controls with
    // object-name selectors.
    auto* preview = new QWidget(parent);
    preview->setObjectName(QStringLiteral("SkinPreview"));
    preview->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(preview);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* tabs = new QTabBar(preview);
    tabs->setObjectName(QStringLiteral("MDITab"));
    tabs->addTab(QStringLiteral("Clients"));
    tabs->addTab(QStringLiteral("Articles"));
    layout->addWidget(tabs);
    auto* group = new QGroupBox(QStringLiteral("Fiche"), preview);
    auto* form = new QHBoxLayout(group);
    form->addWidget(new QLabel(QStringLiteral("Nom"), group));
    auto* edit = new QLineEdit(QStringLiteral("Dupont"), group);
    form->addWidget(edit);
    auto* check = new QCheckBox(QStringLiteral("Actif"), group);
    check->setChecked(true);
    form->addWidget(check);
    layout->addWidget(group);
    // Alternating rows and a selected row make the skin's AlternateBase and Highlight colours
    // visible in the sample grid.
    auto* grid = new QTableWidget(3, 2, preview);
    grid->setAlternatingRowColors(true);
    grid->setHorizontalHeaderLabels({QStringLiteral("Code"), QStringLiteral("Libellé")});
    const char* rows[3][2] = {{"A1", "Vis"}, {"A2", "Écrou"}, {"A3", "Rondelle"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            grid->setItem(r, c, new QTableWidgetItem(QString::fromUtf8(rows[r][c])));
    grid->selectRow(1);
    grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(grid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(new QPushButton(QStringLiteral("Enregistrer"), preview));
    layout->addLayout(buttons);
    return preview;
}

} // namespace

// Fixed size with absolute geometries; OK starts disabled and is enabled only by lbxSkinsClick
// when an item is selected.
TfrmSelectSkin::TfrmSelectSkin(TSkinManager& manager, const TLanguage* language, QWidget* parent)
    : QDialog(parent, Qt::Tool), m_manager(manager), m_language(language) {
    setObjectName(QStringLiteral("frmSelectSkin"));
    setWindowTitle(QStringLiteral("Select skin"));
    setFixedSize(503, 304);
    lbxSkins = new QListWidget(this);
    lbxSkins->setObjectName(QStringLiteral("lbxSkins"));
    lbxSkins->setGeometry(8, 8, 145, 288);
    sPanel1 = new QWidget(this);
    sPanel1->setObjectName(QStringLiteral("sPanel1"));
    sPanel1->setGeometry(161, 8, 334, 244);
    // The layout belongs to sPanel1 and holds the preview FormShow adds, so the preview fills the
    // panel.
    new QVBoxLayout(sPanel1);
    sPanel1->layout()->setContentsMargins(0, 0, 0, 0);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(339, 268, 75, 25);
    btnOk->setDefault(true);
    btnOk->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(420, 268, 75, 25);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lbxSkins, &QListWidget::itemSelectionChanged, this, [this] { lbxSkinsClick(); });
    connect(lbxSkins, &QListWidget::itemDoubleClicked, this, [this] { lbxSkinsDblClick(); });
}

TfrmSelectSkin::~TfrmSelectSkin() {
    FormDestroy();
}

void TfrmSelectSkin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// Runs on every showing, so the list reflects skins added to the folder since the previous one.
void TfrmSelectSkin::FormShow() {
    if (m_language)
        m_language->ApplyToForm(this);
    if (!m_preview) {
        m_preview = BuildPreview(sPanel1);
        sPanel1->layout()->addWidget(m_preview);
        // The preview's own manager draws on the preview window only.
        m_previewManager = std::make_unique<TSkinManager>();
        m_previewManager->SetTarget(m_preview);
        // The preview manager copies the folder and built-in skins once, at the first showing.
        // Activating it with an empty name logs a refusal and draws nothing until lbxSkinsClick
        // sets a name.
        m_previewManager->SkinDirectory = m_manager.SkinDirectory;
        m_previewManager->InternalSkins = m_manager.InternalSkins;
        m_previewManager->SetActive(true);
    }
    // Blocking signals keeps clear, addItems and setCurrentItem from calling lbxSkinsClick
    // mid-fill; the one explicit call at the end follows the final selection.
    const QSignalBlocker blocker(lbxSkins);
    lbxSkins->clear();
    lbxSkins->addItems(m_manager.SkinNames());
    // The manager may hold "default.asz" while the list shows "default"; MatchFixedString also
    // matches regardless of case. With no match nothing is selected, so OK stays disabled and the
    // preview hidden.
    QString current = m_manager.SkinName();
    if (current.endsWith(QStringLiteral(".asz"), Qt::CaseInsensitive))
        current.chop(4);
    const QList<QListWidgetItem*> found = lbxSkins->findItems(current, Qt::MatchFixedString);
    if (!found.isEmpty())
        lbxSkins->setCurrentItem(found.first());
    lbxSkinsClick();
}

// An item can be current without being selected, so both are tested. A skin that fails to load
// keeps the preview's previous skin while OK is still enabled.
void TfrmSelectSkin::lbxSkinsClick() {
    QListWidgetItem* item = lbxSkins->currentItem();
    const bool selected = item && item->isSelected();
    if (selected && m_previewManager)
        m_previewManager->SetSkinName(item->text());
    btnOk->setEnabled(selected);
    if (m_preview)
        m_preview->setVisible(selected);
}

// Clicking through the button does nothing while OK is disabled, so a double-click accepts only
// with a selection.
void TfrmSelectSkin::lbxSkinsDblClick() {
    btnOk->click();
}

// The preview manager's name changes only when a load succeeds, so this is the last skin shown, or
// empty.
QString TfrmSelectSkin::PreviewSkin() const {
    return m_previewManager ? m_previewManager->SkinName() : QString();
}

// The manager goes first because it holds a pointer to the preview and a folder of the preview's
// images.
void TfrmSelectSkin::FormDestroy() {
    m_previewManager.reset();
    delete m_preview;
    m_preview = nullptr;
}

// The list item's text is taken first and the preview's skin only without a current item; the main
// manager may still refuse the name, and then false is returned despite OK.
bool ShowSkinChooser(TSkinManager& manager, const TLanguage* language, QWidget* parent) {
    TfrmSelectSkin chooser(manager, language, parent);
    if (chooser.exec() != QDialog::Accepted)
        return false;
    QListWidgetItem* item = chooser.lbxSkins->currentItem();
    const QString name = item ? item->text() : chooser.PreviewSkin();
    return !name.isEmpty() && manager.SetSkinName(name);
}
