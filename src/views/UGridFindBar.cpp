/*
 * FoldedForSearch turns a text into the form in which the find bar compares texts, and
 * TGridFindBar is a panel that is a child of the grid and sits over the bottom right of its rows.
 * Each edit restarts a single-shot timer, and when it fires it runs a search that includes the
 * current row. Enter and F3 search from the next row, and Escape closes the bar. Every search goes
 * through Find, which stops the timer, asks the grid for the next match, updates the not-found
 * note and places the bar again, because its width depends on that note.
 */
#include "UGridFindBar.h"

#include "UDBGridEx.h"
#include "ULang.h"
#include "UToolkit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

namespace {

QString Text(const char* key) {
    return Language().SectionText(QStringLiteral("TDBGridEx"), QLatin1String(key),
                                  QLatin1String(key));
}

// Typing pauses this long before a search runs, so that a word typed
// quickly searches once.
constexpr int kTypingPauseMs = 250;

} // namespace

QString FoldedForSearch(QStringView text) {
    QString folded;
    folded.reserve(text.size());
    for (QChar c : text) {
        // A character below 0x80 takes the quick path, where only A to Z change, by adding 32: 'E'
        // (0x45) becomes 'e' (0x65).
        const char16_t u = c.unicode();
        if (u < 0x80) {
            folded.append(QChar(u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u));
            continue;
        }
        // These code points become two letters or a plain space rather than one folded character,
        // so that the folded text stays comparable with the same word typed out in plain letters.
        switch (u) {
        case 0x0152:
        case 0x0153:
            folded.append(QStringLiteral("oe"));
            continue;
        case 0x00C6:
        case 0x00E6:
            folded.append(QStringLiteral("ae"));
            continue;
        case 0x00DF:
            folded.append(QStringLiteral("ss"));
            continue;
        case 0x00A0: // no-break spaces, as in amounts
        case 0x202F:
            folded.append(u' ');
            continue;
        default:
            break;
        }
        // A combining mark that stands on its own, as in text that is already decomposed, is
        // dropped, so that decomposed and precomposed accents fold alike.
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        // The loop follows canonical decompositions down to their base letter, at most three
        // levels deep, and keeps only the first character: 'É' decomposes to 'E' plus a combining
        // accent, so 'E' is kept and then folded to 'e'.
        for (int depth = 0; depth < 3 && c.decompositionTag() == QChar::Canonical; ++depth)
            c = c.decomposition().at(0);
        folded.append(c.toCaseFolded());
    }
    return folded;
}

// The bar starts hidden and appears only through Open; the grid owns it as its parent.
TGridFindBar::TGridFindBar(TDBGridEx* grid) : QFrame(grid), m_grid(grid) {
    setObjectName(QStringLiteral("FindBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 2, 2);
    layout->setSpacing(4);
    auto* caption = new QLabel(Text("sFind"), this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("FindText"));
    m_edit->setPlaceholderText(Text("sFindHint"));
    m_edit->setMinimumWidth(160);
    // The line edit's own key handling would otherwise take Escape and F3, so eventFilter sees
    // them first.
    m_edit->installEventFilter(this);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("FindNote"));
    auto* close = new QToolButton(this);
    close->setAutoRaise(true);
    close->setText(QStringLiteral("\u00D7"));
    close->setToolTip(Text("sFindClose"));
    layout->addWidget(caption);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_note);
    layout->addWidget(close);
    // textEdited is not emitted for text set by code, so only user typing restarts the pause; a
    // restart drops the pending search, so a burst of keys gives one search 250 ms after the last
    // key.
    m_typing = new QTimer(this);
    m_typing->setSingleShot(true);
    m_typing->setInterval(kTypingPauseMs);
    connect(m_typing, &QTimer::timeout, this, [this] { Find(false); });
    connect(m_edit, &QLineEdit::textEdited, this, [this] { m_typing->start(); });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { Find(true); });
    connect(close, &QToolButton::clicked, this, [this] { Close(); });
    hide();
}

QString TGridFindBar::Note() const {
    return m_note->text();
}

void TGridFindBar::Open() {
    Place();
    show();
    raise();
    m_edit->setFocus(Qt::ShortcutFocusReason);
    m_edit->selectAll();
}

void TGridFindBar::Close() {
    m_typing->stop();
    hide();
    m_grid->setFocus(Qt::OtherFocusReason);
}

void TGridFindBar::Find(bool next) {
    // Stopping the timer keeps a typing search that is still pending from running again after
    // Enter or F3 has already searched.
    m_typing->stop();
    const QString text = m_edit->text();
    // Text made only of blanks searches nothing and clears an earlier not-found note.
    if (text.trimmed().isEmpty()) {
        m_note->clear();
        Place();
        return;
    }
    // The busy cursor is scoped to the lambda, so it is gone before the note is updated; the
    // grid's FindNext gets !next, which is true for a typing search.
    const bool found = [&] {
        const TBusyCursor busy;
        return m_grid->FindNext(text, !next);
    }();
    m_note->setText(found ? QString() : Text("sNotFound"));
    Place(); // room for the note
}

void TGridFindBar::Place() {
    // Over the bottom right corner of the rows, clear of the scroll bars.
    const QRect rows = m_grid->viewport()->geometry();
    const QSize size = sizeHint();
    // The width is at least 320 and at most the rows' width: a 250-pixel hint in an 800-pixel
    // viewport gives 320, and in a 300-pixel viewport it gives 300.
    const int width = std::min(std::max(size.width(), 320), rows.width());
    // The viewport's geometry is in the grid's coordinates, which are the bar's parent
    // coordinates, so right + 1 - width puts the bar's right edge against the rows' right edge.
    setGeometry(rows.right() + 1 - width, rows.bottom() + 1 - size.height(), width, size.height());
}

bool TGridFindBar::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses in the line edit are handled here; the two keys are consumed, and
    // everything else goes on to the line edit.
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            Close();
            return true;
        }
        if (key->key() == Qt::Key_F3) {
            Find(true);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
