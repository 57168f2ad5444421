#pragma once

#include "UDBControls.h"

#include <QList>
#include <QPixmap>
#include <QToolButton>
#include <functional>

// The rating pictures: six pictures of 100 x 19 pixels; picture k shows a row
// of five stars of which the first k are filled.
const QList<QPixmap>& RatingPictures();
inline constexpr int kRatingWidth = 100;
inline constexpr int kRatingHeight = 19;

// The rating control of Rate fields: a flat button showing the rating picture
// whose index is the integer column's value (picture 0 for null or when not
// bound). Each click steps the value 0, 1, ... 5, 0 without posting.
class TsDBRate : public QToolButton {
    Q_OBJECT

public:
    explicit TsDBRate(QWidget* parent = nullptr);
    TRecordBinder& DataLink() { return m_link; }
    // The index of the picture shown.
    int PictureIndex() const { return m_index; }

    // Runs before the control's own work on a click, while the value is still
    // the old one (the click script of the form).
    std::function<void()> OnClickHook;

    // A click: the hook, then edit mode through the record binder (a refusal
    // stops here), then the next index written to the column.
    void Rate();

private:
    void ShowValue();
    TRecordBinder m_link;
    int m_index = 0;
};
