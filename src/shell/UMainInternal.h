// Internal to the main window: the ribbon sizes its source files share.
#pragma once

namespace mainwindow {

// Ribbon button and image sizes.
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 73;
constexpr int kImageSize = 32;

} // namespace mainwindow
