// The application icon for the desktop: SVG and PNG files in the hicolor theme's layout.
#pragma once

#include <QByteArray>
#include <QImage>
#include <string>

namespace plindar {

// The PNG sizes desktops look for besides the scalable SVG.
inline constexpr int kAppIconPngSizes[] = {48, 128, 256};

// The icon drawn at `size` pixels square, transparent around the tile.
QImage DrawAppIcon(int size);

// The same shape as an SVG document on a 256-unit canvas.
QByteArray AppIconSvg();

// Writes hicolor/scalable/apps/<id>.svg and hicolor/<n>x<n>/apps/<id>.png for
// every PNG size below `folder` (created when missing); false with the file that
// could not be written in `error`.
bool WriteAppIcons(const std::string& folder, const std::string& id, std::string* error);

}  // namespace plindar
