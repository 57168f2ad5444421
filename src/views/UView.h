#pragma once

#include "UMDIChild.h"

class TConnection;
class TfrmIView;

// The window of a view object: an MDI child holding one view content, which
// fills it. The content reads the key of its object from the main window while
// it is created; it reads its rows again whenever the window becomes the
// active child window.
class TfrmView : public TfrmMDIChild {
    Q_OBJECT

public:
    TfrmView(TConnection& resources, TConnection& data, QWidget* parent = nullptr);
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
