// The window's look as one value (Setting.ini's fonts and colours and the skin
// image paths), and what the skinned controls share: fonts from face/height/weight
// as the look files give them and image loading that tolerates missing files.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <string>

#include "engine/app_settings.h"

namespace plindar {

struct program_folders_stu;

// The face every skinned control asks for; Linux lacks it, so the application maps
// it (and the settings' FontName) to an installed face that covers Latin and CJK.
constexpr char kDefaultFaceName[] = "Microsoft YaHei";

// An rgb_colour (red in the low byte) as Qt's colour.
QColor ToQColor(rgb_colour colour);

// The look of every page, dialog and control, read once at start. A program that
// gives none (a test of one control, a benchmark of one dialog) draws with the
// default look: no skin images, white pages and the toolkit's fonts and colours.
struct skin_look_stu {
    app_settings_stu settings;
    skin_paths skins;
    // False for the default look: the settings are then not read from any file.
    bool loaded = false;

    // Full path of one skin image; empty in the default look.
    QString Image(SkinImage image) const;
    // A colour of the settings, or `fallback` in the default look.
    QColor Colour(rgb_colour app_settings_stu::*member, QColor fallback) const;
};

// Setting.ini (the user's copy in the program folder when there is one) and the
// skin paths composed from the resource folder.
skin_look_stu ReadSkinLook(const program_folders_stu& folders);
// The same with one folder for both (ends with '/').
skin_look_stu ReadSkinLook(const std::string& folder);

// The look every control of the window draws with from now on. The application
// gives it once, before it makes the first window; nothing of the window changes it.
void UseSkinLook(skin_look_stu look);
// The look given to UseSkinLook, or the default look before.
const skin_look_stu& SkinLook();

// Weight as the look files write it: 0 means normal, else 1..1000 (400 normal,
// 600 semi-bold, 700 bold).
constexpr int kWeightDontCare = 0;
constexpr int kWeightNormal = 400;
constexpr int kWeightSemiBold = 600;

// The face every skinned control asks for (mapped to an installed CJK face).
QString SkinFace();

// `height` in pixels.
QFont SkinFont(const QString& face, int height, int weight, bool italic = false,
               bool underline = false);

// Captions and labels are drawn no smaller than this when they are shrunk to fit.
constexpr int kSmallestFittedPixels = 10;

// `font` made smaller, one pixel at a time, until every line of `text` fits into
// `width` (and, when `height` is above 0, all its lines into `height`), but never
// below kSmallestFittedPixels. A text that fits keeps the font as it is. Layouts
// drawn for one face's widths then stay legible in another face or language.
QFont FitFontToBox(QFont font, const QString& text, int width, int height = 0);

// The image, or a null pixmap for an empty path or a file that does not load.
QPixmap LoadSkinImage(const QString& path);

// The full path of a skin image of the look in use, or empty in the default look (a
// control then draws without the image).
QString SkinImagePath(SkinImage image);

}  // namespace plindar
