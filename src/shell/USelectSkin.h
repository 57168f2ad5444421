#pragma once

#include <QDialog>
#include <memory>

class QListWidget;
class QPushButton;
class QWidget;
class TLanguage;
class TSkinManager;

// The skin chooser: the skins the manager finds on the left, a preview of the
// selected one on the right. OK is enabled only with a selection.
class TfrmSelectSkin : public QDialog {
    Q_OBJECT

public:
    TfrmSelectSkin(TSkinManager& manager, const TLanguage* language, QWidget* parent = nullptr);
    ~TfrmSelectSkin() override;

    QListWidget* lbxSkins = nullptr;
    QWidget* sPanel1 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    // The preview window inside sPanel1 (null before the first showing).
    QWidget* Preview() const { return m_preview; }
    // The skin shown by the preview.
    QString PreviewSkin() const;

    void FormShow();
    void lbxSkinsClick();
    void lbxSkinsDblClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormDestroy();

    TSkinManager& m_manager;
    const TLanguage* m_language;
    QWidget* m_preview = nullptr;
    std::unique_ptr<TSkinManager> m_previewManager;
};

// Shows the chooser modally; when it closes with OK the manager takes the
// selected skin and true is returned.
bool ShowSkinChooser(TSkinManager& manager, const TLanguage* language, QWidget* parent = nullptr);
