/*
 * Window of one view object: it builds the view content over the session's two connections and has
 * it read its rows again whenever its MDI sub-window becomes active. Closing the window closes the
 * content's query first.
 */
#include "UView.h"

#include "UIView.h"
#include "USession.h"

#include <QMdiArea>
#include <QMdiSubWindow>

TfrmView::TfrmView(TApplicationSession& session, int objectId, QWidget* parent)
    : TfrmMDIChild(parent) {
    setObjectName(QStringLiteral("frmView"));
    resize(DesignClientWidth, DesignClientHeight);
    m_view = new TfrmIView(session.ADOConnection, session.ADOConnectionData, objectId, this);
    m_view->show();
}

int TfrmView::ObjectId() const {
    return m_view->ViewId;
}

void TfrmView::showEvent(QShowEvent* event) {
    TfrmMDIChild::showEvent(event);
    auto* frame = qobject_cast<QMdiSubWindow*>(FrameWindow());
    QMdiArea* area = frame ? frame->mdiArea() : nullptr;
    // Connected once only, since showEvent runs on every show and each extra connection would run
    // FormActivate again per activation.
    if (!area || m_followsActivation)
        return;
    m_followsActivation = true;
    connect(area, &QMdiArea::subWindowActivated, this, [this, frame](QMdiSubWindow* window) {
        if (window == frame)
            m_view->FormActivate();
    });
}

void TfrmView::closeEvent(QCloseEvent* event) {
    m_view->FormClose();
    TfrmMDIChild::closeEvent(event);
}
