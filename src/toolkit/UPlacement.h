#pragma once

#include <QRect>

class QMdiSubWindow;

// Where windows go on the desktop: child windows inside the visible part of
// their MDI area, the main window on its screen.

// Whether the child window lies wholly inside the visible part of its area.
bool FullyVisible(const QMdiSubWindow* window);

// Places a child window that has just been shown: it stays where the area put
// it when it is wholly visible there; otherwise it goes to the first free step
// of a cascade from the top left corner (a step is one title bar down and
// right) where it fits, or to the top left corner when none does.
void PlaceNewChild(QMdiSubWindow* window);

// Moves a child window by the least amount that brings it wholly into view;
// one larger than the area is put at the top left corner.
void BringIntoView(QMdiSubWindow* window);

// The bounds of a top-level window's frame (title bar and borders included)
// kept on the available part of a screen: as large as designed when that fits,
// else shrunk to the screen, and moved the least that puts it on the screen,
// its title bar first.
QRect KeepOnScreen(const QRect& frame, const QRect& available);
