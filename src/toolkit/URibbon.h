#pragma once

#include <QWidget>

class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QToolButton;

// The row of a ribbon page: its buttons from left to right, scrolled sideways
// when they are wider than the page (arrow buttons at both ends and the mouse
// wheel), so that a page never makes the window wider. Enter presses the
// focused button of the row.
class TRibbonStrip : public QWidget {
    Q_OBJECT

public:
    // Fills `page` with a new strip.
    explicit TRibbonStrip(QWidget* page);

    // The layout the page's widgets go into, without margins or spacing.
    QHBoxLayout* Row() const { return m_row; }
    // Scrolls by `pixels` (positive: towards the right end).
    void ScrollBy(int pixels);
    // Whether the row is wider than the page, so that the arrows show.
    bool Overflows() const;

    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateArrows();

    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QHBoxLayout* m_row = nullptr;
    QPushButton* m_left = nullptr;
    QPushButton* m_right = nullptr;
};

// Gives a ribbon button whose caption does not fit its width (and is drawn
// shortened) the whole caption as its tooltip.
void ShowElidedCaptionAsTip(QToolButton* button);
