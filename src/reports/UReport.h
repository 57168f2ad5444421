#pragma once

#include "UMDIChild.h"

class QAction;
class QLabel;
class QPdfDocument;
class QPdfView;
class TApplicationSession;

// The window of a report object: builds the report's PDF into a temporary file
// when first shown and shows it in a viewer filling the window, with commands
// to print it and to save a copy. A report without rows shows a message
// instead, and is built again each time the window is shown.
class TfrmReport : public TfrmMDIChild {
    Q_OBJECT

public:
    // The window of object `objectId` of the session.
    TfrmReport(TApplicationSession& session, int objectId, QWidget* parent = nullptr);
    ~TfrmReport() override;
    // The key of the object this window shows.
    int ObjectId() const { return m_objectId; }
    TApplicationSession& Session() const { return m_session; }

    // The temporary PDF; empty until a report was written.
    const QString& PdfFileName() const { return m_pdfFile; }
    bool Built() const { return m_built; }
    // Pages of the document shown; 0 when none.
    int PageCount() const;

    QLabel* lbStatus = nullptr;
    QPdfView* Viewer = nullptr;
    QAction* actPrint = nullptr;
    QAction* actSaveAs = nullptr;

    // Builds the report and shows it (or the message of an empty report);
    // errors are shown in an error box and leave the window without a document.
    void BuildReport();
    // Saves a copy of the document where the user chooses.
    void SaveAs();
    // Prints the document through the print dialog.
    void Print();

protected:
    void showEvent(QShowEvent* event) override;
    // Clears the status panel of the record position.
    void Activated() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void DeletePdf();

    TApplicationSession& m_session;
    int m_objectId;
    QPdfDocument* m_document = nullptr;
    QString m_pdfFile;
    bool m_built = false;
};
