// The look value, and the fonts and image loading shared by the skinned controls.
#include "ui/controls/skin_look.h"

#include <QFontMetrics>
#include <QStringList>

#include <algorithm>
#include <utility>

#include "records/program_folder.h"

namespace plindar {

namespace {

constexpr int kWeightMin = 1;
constexpr int kWeightMax = 1000;

// Red is the lowest byte, green the second and blue the third.
constexpr int kRedShift = 0;
constexpr int kGreenShift = 8;
constexpr int kBlueShift = 16;
constexpr rgb_colour kByte = 0xFF;

// The look in use. Written once at start, before any window exists, and read on
// the UI thread only.
skin_look_stu& LookInUse() {
    static skin_look_stu look;
    return look;
}

}  // namespace

// Example: 0x003080FF gives red 0xFF, green 0x80 and blue 0x30.
QColor ToQColor(rgb_colour colour) {
    return QColor(static_cast<int>(colour >> kRedShift & kByte),
                  static_cast<int>(colour >> kGreenShift & kByte),
                  static_cast<int>(colour >> kBlueShift & kByte));
}

QString skin_look_stu::Image(SkinImage image) const {
    // Until a loaded look is in use, every image path is empty, and LoadSkinImage turns an empty
    // path into a null pixmap.
    return loaded ? QString::fromStdString(skins[image]) : QString();
}

QColor skin_look_stu::Colour(rgb_colour app_settings_stu::*member, QColor fallback) const {
    // Until a loaded look is in use, the caller's fallback colour is returned instead of the
    // settings value.
    return loaded ? ToQColor(settings.*member) : fallback;
}

skin_look_stu ReadSkinLook(const program_folders_stu& folders) {
    skin_look_stu look;
    look.settings = LoadSettings(UserCopyFolder(folders, kSettingsFileName));
    look.skins = BuildSkinPaths(folders.resources);
    look.loaded = true;
    return look;
}

// The one folder serves as the program, resources and shipped folder.
skin_look_stu ReadSkinLook(const std::string& folder) {
    program_folders_stu folders;
    folders.program = folder;
    folders.resources = folder;
    folders.shipped = folder;
    return ReadSkinLook(folders);
}

void UseSkinLook(skin_look_stu look) {
    // Replaces the look in place, so a reference obtained earlier from SkinLook sees the new
    // values.
    LookInUse() = std::move(look);
}

const skin_look_stu& SkinLook() {
    return LookInUse();
}

QFont SkinFont(const QString& face, int height, int weight, bool italic, bool underline) {
    QFont font(face.isEmpty() ? QString::fromUtf8(kDefaultFaceName) : face);
    // A height of 0 or less keeps the face's default size.
    if (height > 0) {
        font.setPixelSize(height);
    }
    // kWeightDontCare becomes the normal weight; any other value is clamped to 1..1000, so 1200
    // becomes 1000.
    const int css_weight =
        weight == kWeightDontCare ? kWeightNormal : std::clamp(weight, kWeightMin, kWeightMax);
    font.setWeight(static_cast<QFont::Weight>(css_weight));
    font.setItalic(italic);
    font.setUnderline(underline);
    return font;
}

QPixmap LoadSkinImage(const QString& path) {
    if (path.isEmpty()) {
        return QPixmap();
    }
    return QPixmap(path);
}

// The font shrinks one pixel at a time until every line fits the width and, when height is above
// 0, all the lines stacked fit the height.
QFont FitFontToBox(QFont font, const QString& text, int width, int height) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    auto fits = [&](const QFont& candidate) {
        const QFontMetrics metrics(candidate);
        if (height > 0 && metrics.height() * lines.size() > height) {
            return false;
        }
        for (const QString& line : lines) {
            if (metrics.horizontalAdvance(line) > width) {
                return false;
            }
        }
        return true;
    };
    int pixels = font.pixelSize();
    // Shrinking stops at kSmallestFittedPixels even if the text still does not fit.
    while (pixels > kSmallestFittedPixels && !fits(font)) {
        font.setPixelSize(--pixels);
    }
    return font;
}

QString SkinFace() {
    return QString::fromUtf8(kDefaultFaceName);
}

QString SkinImagePath(SkinImage image) {
    return SkinLook().Image(image);
}

}  // namespace plindar
