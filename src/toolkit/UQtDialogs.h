#pragma once

#include "UDialogs.h"

class QWidget;

// The dialog service of the running program: modal message and input boxes with
// their captions and buttons from the language table (section "Dialogs").
class TQtDialogService : public IDialogService {
public:
    // Boxes are shown over the active window, else over `fallbackParent`.
    explicit TQtDialogService(QWidget* fallbackParent = nullptr) : m_parent(fallbackParent) {}

    // The title of the message boxes (the application's name); without one
    // a box is titled by its kind.
    void SetTitle(const QString& title) { m_title = title; }

    TMsgResult MessageBox(const QString& text, TMsgKind kind) override;
    std::optional<QString> InputBox(const QString& title, const QString& prompt,
                                    const QString& value) override;
    std::optional<QString> SaveFileName(const QString& title, const QString& filter,
                                        const QString& suggested) override;
    // The toolkit's own file dialog, so that its labels come from the language
    // table whatever the desktop's language.
    std::optional<QString> OpenFileName(const QString& title, const QString& filter) override;

private:
    QWidget* Parent() const;
    QWidget* m_parent;
    QString m_title;
};
