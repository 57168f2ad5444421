#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QLineEdit;
class QTimer;
class TDBGridEx;

// A text as the find bar compares it: letter case folded and accents
// dropped ("Éléonore" and "eleonore" are the same), ligatures spelt out.
QString FoldedForSearch(QStringView text);

// The small bar that Ctrl+F opens at the bottom of a grid: the grid moves to
// the next row holding the typed text as it is typed (from the current row
// on), Enter and F3 find the next one, Escape closes the bar and gives the
// focus back to the grid.
class TGridFindBar : public QFrame {
    Q_OBJECT

public:
    explicit TGridFindBar(TDBGridEx* grid);

    QLineEdit* Edit() const { return m_edit; }
    // The "not found" note, empty while the last search found a row.
    QString Note() const;

    void Open();
    void Close();
    // Searches for the text typed (next: from the row after the current one).
    void Find(bool next);
    void Place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDBGridEx* m_grid;
    QLineEdit* m_edit;
    QLabel* m_note;
    QTimer* m_typing;
};
