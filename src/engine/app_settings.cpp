// Settings: reading Setting.ini, converting its values and composing the skin paths.
#include "engine/app_settings.h"

#include <climits>
#include <cstdint>
#include <vector>

#include "records/profile_reader.h"

namespace plindar {

namespace {

// Section names shared by the table rows, so each row's section is spelled once.
constexpr char kColorSection[] = "Color";
constexpr char kFontSection[] = "Font";
constexpr char kSettingSection[] = "Setting";

// An "r,g,b" text has three parts; the shifts put red in bits 0-7, green in 8-15 and blue in
// 16-23. For example, "216,34,40" becomes 216 | 34 << 8 | 40 << 16 = 0x2822D8.
constexpr size_t kColorParts = 3;
constexpr int32_t kColorComponentMax = 255;
constexpr int kGreenShift = 8;
constexpr int kBlueShift = 16;

using S = app_settings_stu;

// Read in this order by LoadSettings, each row filling the member it points to. The default is
// used when the file, section or key is absent. kSettingRowCount in the header sizes the array, so
// adding or removing a row means changing that count too.
const std::array<setting_row_stu, kSettingRowCount> kSettingsTable = {{
    {kColorSection, "ChildBkColor", "255,255,255", &S::ChildBkColor},
    {kFontSection, "FontName", "Microsoft YaHei", &S::FontName},
    {kFontSection, "ButtonMenuFontWeight", "0", &S::ButtonMenuFontWeight},
    {kFontSection, "ButtonMenuFontHeight", "15", &S::ButtonMenuFontHeight},
    {kColorSection, "ButtonMenuFontColor", "0,0,0", &S::ButtonMenuFontColor},
    {kFontSection, "ButtonFontWeight", "0", &S::ButtonFontWeight},
    {kFontSection, "ButtonFontHeight", "15", &S::ButtonFontHeight},
    {kColorSection, "ButtonFontColor", "0,0,0", &S::ButtonFontColor},
    {kFontSection, "StaticFontWeight", "0", &S::StaticFontWeight},
    {kFontSection, "StaticFontHeight", "15", &S::StaticFontHeight},
    {kColorSection, "StaticFontTextColor", "0,0,0", &S::StaticFontTextColor},
    {kColorSection, "StaticFontBkColor", "255,255,255", &S::StaticFontBkColor},
    {kColorSection, "TextDownColor", "216,34,40", &S::TextDownColor},
    {kColorSection, "LineColor", "215,215,215", &S::LineColor},
    {kColorSection, "ExpertTextColor", "255,0,0", &S::ExpertTextColor},
    {kColorSection, "StaticTextNumberColor", "142,142,142", &S::StaticTextNumberColor},
    {kFontSection, "GridTitleFontWeight", "700", &S::GridTitleFontWeight},
    {kFontSection, "GridTitleFontHeight", "15", &S::GridTitleFontHeight},
    {kFontSection, "GridFontWeight", "0", &S::GridFontWeight},
    {kFontSection, "GridFontHeight", "15", &S::GridFontHeight},
    {kColorSection, "GridTextColor", "0,0,0", &S::GridTextColor},
    {kColorSection, "GridTitleTextColor", "237,112,32", &S::GridTitleTextColor},
    {kColorSection, "GridTitleBkColor", "186,199,231", &S::GridTitleBkColor},
    {kColorSection, "TextUnlineColor", "255,128,64", &S::TextUnlineColor},
    {kColorSection, "TextOnlineColor", "0,153,0", &S::TextOnlineColor},
    {kSettingSection, "retransmission_max", "3", &S::retransmission_max},
    {kSettingSection, "retransmission_interval", "2000", &S::retransmission_interval},
}};

// Always gives at least one part, and keeps empty parts. "" gives one empty part, "1,,2" gives
// three with an empty middle, and "1,2,3," gives four, which ParseColor then refuses.
std::vector<std::string_view> SplitAtCommas(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        size_t comma = text.find(',');
        parts.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(comma + 1);
    }
}

// Reads from the already loaded file rather than opening it again. The value is cut to fit
// kSettingBufferSize.
std::string ReadSettingFrom(const CProfileFile& file, const setting_row_stu& row) {
    return file.ReadString(row.section, row.key, row.default_value, kSettingBufferSize);
}

// Applies one read value to its member by the member's kind.
struct SettingApplier {
    // Borrowed for a single std::visit call in LoadSettings; the applier must not outlive the
    // string it refers to.
    app_settings_stu* settings;
    const std::string& text;

    // A colour that fails to parse leaves the member at its zero start value, which is black,
    // rather than at the row's default.
    void operator()(rgb_colour S::*member) const { ParseColor(text, &(settings->*member)); }
    void operator()(int32_t S::*member) const { settings->*member = ParseAtoi(text); }
    void operator()(std::string S::*member) const { settings->*member = text; }
};

// Only height, weight and face are set; every other font attribute keeps its plain default.
font_description_stu GridFont(int32_t height, int32_t weight, const std::string& face) {
    font_description_stu font;
    font.height = height;
    font.weight = weight;
    font.face_name = face;
    return font;
}

}  // namespace

const std::array<setting_row_stu, kSettingRowCount>& SettingsTable() {
    return kSettingsTable;
}

// Each component is range-checked before anything is written, so a bad text such as "300,0,0" or
// "1,2" leaves `colour` untouched.
bool ParseColor(std::string_view text, rgb_colour* colour) {
    std::vector<std::string_view> parts = SplitAtCommas(text);
    if (parts.size() != kColorParts) {
        return false;
    }
    int32_t components[kColorParts];
    for (size_t i = 0; i < kColorParts; ++i) {
        components[i] = ParseAtoi(parts[i]);
        if (components[i] < 0 || components[i] > kColorComponentMax) {
            return false;
        }
    }
    *colour = static_cast<rgb_colour>(components[0]) |
              static_cast<rgb_colour>(components[1]) << kGreenShift |
              static_cast<rgb_colour>(components[2]) << kBlueShift;
    return true;
}

// Opens and reads the file on every call, unlike LoadSettings, which reads it once for all keys.
std::string ReadSetting(const std::string& folder, const std::string& section,
                        const std::string& key, const std::string& default_value) {
    return ReadProfileString(folder + kSettingsFileName, section, key, default_value,
                             kSettingBufferSize);
}

app_settings_stu LoadSettings(const std::string& folder) {
    // One read of the file serves every key; a missing file leaves it empty, which
    // gives every default.
    CProfileFile file;
    file.Load(folder + kSettingsFileName);

    app_settings_stu settings;
    for (const setting_row_stu& row : kSettingsTable) {
        std::string text = ReadSettingFrom(file, row);
        std::visit(SettingApplier{&settings, text}, row.member);
    }
    // Built after the loop, because they need FontName and the grid heights and weights already
    // filled from the file.
    settings.grid_title_font =
        GridFont(settings.GridTitleFontHeight, settings.GridTitleFontWeight, settings.FontName);
    settings.grid_font =
        GridFont(settings.GridFontHeight, settings.GridFontWeight, settings.FontName);
    // The row height is a fixed constant; no key in the file changes it.
    settings.grid_row_height = kGridRowHeight;
    return settings;
}

// Plain concatenation with no separator added. For example, "/opt/p/" gives
// "/opt/p/Skin/main_bk.png", so a folder without a trailing slash yields a wrong path.
skin_paths BuildSkinPaths(const std::string& folder) {
    skin_paths paths;
    for (size_t i = 0; i < kSkinFileNames.size(); ++i) {
        paths[i] = folder + kSkinFolderName + kSkinFileNames[i];
    }
    return paths;
}

}  // namespace plindar
