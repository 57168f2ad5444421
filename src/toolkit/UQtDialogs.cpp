/*
 * Implements the dialog service with Qt's modal dialogs, each run with exec over the window that
 * Parent picks. Captions and button texts come through Text from the Dialogs section of the
 * language table, with French fallbacks when a key is missing. MessageBox maps the message kind to
 * an icon, a default title and a set of buttons, then turns the clicked button into a result. The
 * input and file methods return an empty optional when the user cancels.
 */
#include "UQtDialogs.h"

#include "ULang.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Reads key from the Dialogs section; fallback is returned when the table has no entry for it.
QString Text(const char* key, const char* fallback) {
    return Language().SectionText(QStringLiteral("Dialogs"), QLatin1String(key),
                                  QLatin1String(fallback));
}

} // namespace

// The active window comes first, so a box opened from a dialog stays above that dialog. m_parent
// may be null, which gives an unparented box.
QWidget* TQtDialogService::Parent() const {
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return m_parent;
}

TMsgResult TQtDialogService::MessageBox(const QString& text, TMsgKind kind) {
    QMessageBox box(Parent());
    box.setText(text);
    // Plain text, so characters such as < and & in the message show as typed instead of being read
    // as markup.
    box.setTextFormat(Qt::PlainText);
    // A title set through SetTitle wins; a blank or whitespace-only one falls back to the caption
    // of the box's kind.
    QString title = m_title.trimmed();
    switch (kind) {
    case TMsgKind::Error:
        box.setIcon(QMessageBox::Critical);
        if (title.isEmpty())
            title = Text("titleError", "Erreur");
        break;
    case TMsgKind::Information:
        box.setIcon(QMessageBox::Information);
        if (title.isEmpty())
            title = Text("titleInformation", "Information");
        break;
    case TMsgKind::Confirmation:
    case TMsgKind::Question:
        box.setIcon(QMessageBox::Question);
        if (title.isEmpty())
            title = Text("titleConfirmation", "Confirmation");
        break;
    }
    box.setWindowTitle(title);
    // Escape answers No, and so does closing the box, since anything but a click on Yes returns
    // No.
    if (kind == TMsgKind::Confirmation) {
        QPushButton* yes = box.addButton(Text("btnYes", "Oui"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(Text("btnNo", "Non"), QMessageBox::NoRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes ? TMsgResult::Yes : TMsgResult::No;
    }
    if (kind == TMsgKind::Question) {
        QPushButton* yes = box.addButton(Text("btnYes", "Oui"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(Text("btnNo", "Non"), QMessageBox::NoRole);
        QPushButton* cancel = box.addButton(Text("btnCancel", "Annuler"), QMessageBox::RejectRole);
        box.setDefaultButton(yes);
        // Escape and the window's close button both answer Cancel.
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == yes)
            return TMsgResult::Yes;
        if (box.clickedButton() == no)
            return TMsgResult::No;
        return TMsgResult::Cancel;
    }
    // Error and Information boxes get one OK button that Escape also triggers; the result is Ok
    // however the box closes.
    QPushButton* ok = box.addButton(Text("btnOk", "OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return TMsgResult::Ok;
}

std::optional<QString> TQtDialogService::InputBox(const QString& title, const QString& prompt,
                                                  const QString& value) {
    QInputDialog dialog(Parent());
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    dialog.setOkButtonText(Text("btnOk", "OK"));
    dialog.setCancelButtonText(Text("btnCancel", "Annuler"));
    // An accepted empty text returns an empty string, which the caller can tell apart from Cancel.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

std::optional<QString> TQtDialogService::SaveFileName(const QString& title, const QString& filter,
                                                      const QString& suggested) {
    const QString path = QFileDialog::getSaveFileName(Parent(), title, suggested, filter);
    // Cancel and an empty path both give no value.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> TQtDialogService::OpenFileName(const QString& title, const QString& filter) {
    QFileDialog dialog(Parent(), title, QDir::homePath(), filter);
    // setLabelText only acts on Qt's own dialog widget, so this option is set before the labels
    // are applied.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Each dialog label with its language key and French fallback, applied in one loop.
    const struct {
        QFileDialog::DialogLabel label;
        const char* key;
        const char* fallback;
    } labels[] = {{QFileDialog::LookIn, "lblLookIn", "Regarder dans :"},
                  {QFileDialog::FileName, "lblFileName", "Nom du fichier :"},
                  {QFileDialog::FileType, "lblFileType", "Type de fichier :"},
                  {QFileDialog::Accept, "btnOpen", "Ouvrir"},
                  {QFileDialog::Reject, "btnCancel", "Annuler"}};
    for (const auto& l : labels)
        dialog.setLabelText(l.label, Text(l.key, l.fallback));
    // No value on Cancel, or when the dialog returns no selected file.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}
