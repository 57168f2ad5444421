/*
 * Shows a report object in an MDI child window. BuildReport writes the report into a temporary
 * PDF, loads it into a QPdfDocument shown by a QPdfView, and enables the print and save commands
 * only when pages exist. showEvent triggers the build on the first show, and again on later shows
 * while the empty-report message is visible. DeletePdf closes the document and removes the
 * temporary file; it runs before each rebuild, on close and in the destructor. Print renders each
 * page as an image onto the printer, and SaveAs copies the temporary file to a place the user
 * picks.
 */
#include "UReport.h"

#include "DTools.h"
#include "UDialogs.h"
#include "UExceptions.h"
#include "ULang.h"
#include "UReportDocument.h"
#include "USession.h"
#include "UShell.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// When the language has no text for the key, the key itself is returned.
QString Text(const char* key) {
    return Language().SectionText(QStringLiteral("frmReport"), QString::fromLatin1(key),
                                  QString::fromLatin1(key));
}

} // namespace

TfrmReport::TfrmReport(TApplicationSession& session, int objectId, QWidget* parent)
    : TfrmMDIChild(parent), m_session(session), m_objectId(objectId) {
    setObjectName(QStringLiteral("frmReport"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("tbReport"));
    // The command runs inside a lambda that catches runtime errors, so an error from printing or
    // saving appears in an error box instead of leaving the slot.
    actPrint = toolbar->addAction(Text("actPrint.Caption"), this, [this] {
        try {
            Print();
        } catch (const ERuntimeError& e) {
            ShowError(e.message());
        }
    });
    actPrint->setObjectName(QStringLiteral("actPrint"));
    actSaveAs = toolbar->addAction(Text("actSaveAs.Caption"), this, [this] {
        try {
            SaveAs();
        } catch (const ERuntimeError& e) {
            ShowError(e.message());
        }
    });
    actSaveAs->setObjectName(QStringLiteral("actSaveAs"));
    layout->addWidget(toolbar);

    lbStatus = new QLabel(this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    lbStatus->setFixedHeight(25);
    lbStatus->setAlignment(Qt::AlignCenter);
    lbStatus->setStyleSheet(QStringLiteral("font-weight: bold;"));
    lbStatus->hide();
    layout->addWidget(lbStatus);

    m_document = new QPdfDocument(this);
    Viewer = new QPdfView(this);
    Viewer->setObjectName(QStringLiteral("Viewer"));
    Viewer->setDocument(m_document);
    Viewer->setPageMode(QPdfView::PageMode::MultiPage);
    Viewer->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    layout->addWidget(Viewer, 1);
    // Both commands stay disabled until a report with pages has been loaded.
    actPrint->setEnabled(false);
    actSaveAs->setEnabled(false);
}

TfrmReport::~TfrmReport() {
    DeletePdf();
}

int TfrmReport::PageCount() const {
    // A document that is still loading or failed to load counts as having no pages, so Print does
    // nothing for it.
    return m_document->status() == QPdfDocument::Status::Ready ? m_document->pageCount() : 0;
}

void TfrmReport::DeletePdf() {
    // The document is closed before its file is removed, so the viewer no longer reads a deleted
    // file. m_pdfFile is cleared afterwards, so repeated calls (close and then the destructor)
    // remove nothing twice.
    if (m_document)
        m_document->close();
    if (!m_pdfFile.isEmpty())
        QFile::remove(m_pdfFile);
    m_pdfFile.clear();
}

void TfrmReport::BuildReport() {
    // m_built is set before the attempt, so a build that fails is not retried on the next show;
    // only the visible empty-report message triggers a rebuild.
    m_built = true;
    DeletePdf();
    actPrint->setEnabled(false);
    actSaveAs->setEnabled(false);
    try {
        TReportDocument report(m_session.Catalogue(), m_session.ADOConnectionData, m_objectId);
        // The file is created here, owned by this user alone, before the
        // document is written into it.
        QFile file;
        // An empty name means no temporary file could be created, which the check below turns into
        // an error naming the folder.
        m_pdfFile = CreateTempFile(file, TempFolder(), QStringLiteral(".pdf"));
        file.close();
        if (m_pdfFile.isEmpty())
            throw EFileError(FormatText(Text("msgCannotWrite"), {TempFolder(), QString()}));
        // Generate returns the number of pages written, and 0 when the query has no rows. In that
        // case the empty temporary file is removed and the message shown in its place.
        if (report.Generate(m_pdfFile) == 0) {
            DeletePdf();
            lbStatus->setText(Text("msgReportEmpty"));
            lbStatus->show();
            return;
        }
        lbStatus->hide();
        m_document->load(m_pdfFile);
        actPrint->setEnabled(true);
        actSaveAs->setEnabled(true);
    } catch (const ERuntimeError& e) {
        DeletePdf();
        lbStatus->hide();
        ShowError(e.message());
    }
}

void TfrmReport::SaveAs() {
    if (m_pdfFile.isEmpty())
        return;
    const std::optional<QString> target = Dialogs().SaveFileName(
        Text("sSaveTitle"), Text("sPdfFilter"),
        windowTitle().section(QStringLiteral(" : "), -1) + QStringLiteral(".pdf"));
    if (!target || target->isEmpty())
        return;
    QString error;
    // A failed copy throws an error that includes the copier's message; the toolbar lambda shows
    // it.
    if (!CopyFileTo(m_pdfFile, *target, &error))
        throw EFileError(FormatText(Text("msgSaveFailed"), {*target, error}));
}

void TfrmReport::Print() {
    if (PageCount() == 0)
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, PageCount());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog reports pages from 1 and uses 0 when no range was chosen. Choosing pages 2 to 3
    // prints indices 1 to 2; no range prints every page.
    int first = printer.fromPage() > 0 ? printer.fromPage() - 1 : 0;
    int last = printer.toPage() > 0 ? printer.toPage() - 1 : PageCount() - 1;
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    for (int page = first; page <= last; ++page) {
        if (page > first)
            printer.newPage();
        const QRect target = painter.viewport();
        const QSizeF points = m_document->pagePointSize(page);
        // Each page is scaled to fit the printable viewport with its aspect ratio kept, and placed
        // at the viewport's top-left. It is rendered at that device size, so the output is not
        // upscaled from a small bitmap.
        QSize size = points.scaled(target.size(), Qt::KeepAspectRatio).toSize();
        painter.drawImage(QRect(target.topLeft(), size), m_document->render(page, size));
    }
    painter.end();
}

void TfrmReport::showEvent(QShowEvent* event) {
    TfrmMDIChild::showEvent(event);
    // The report is built on the first show, and rebuilt on later shows while an empty report's
    // message is up, in case rows have appeared since.
    if (!m_built || lbStatus->isVisible())
        BuildReport();
}

void TfrmReport::Activated() {
    if (IShell* shell = Shell())
        shell->SetStatusPanel(1, QString());
}

void TfrmReport::closeEvent(QCloseEvent* event) {
    // The temporary file is removed when the window closes; the destructor's own call then finds
    // nothing left to remove.
    DeletePdf();
    TfrmMDIChild::closeEvent(event);
}
