#pragma once

#include "UMDIChild.h"

class TApplicationSession;
class TfrmIView;

// The window of a view object: an MDI child holding one view content, which
// fills it. The content reads its rows again whenever the window becomes the
// active child window.
class TfrmView : public TfrmMDIChild {
    Q_OBJECT

public:
    // The window of view `objectId` of the session's databases.
    TfrmView(TApplicationSession& session, int objectId, QWidget* parent = nullptr);
    // The key of the object this window shows.
    int ObjectId() const;
    TfrmIView* View() const { return m_view; }

    static constexpr int DesignClientWidth = 584;
    static constexpr int DesignClientHeight = 319;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TfrmIView* m_view;
    bool m_followsActivation = false;
};
