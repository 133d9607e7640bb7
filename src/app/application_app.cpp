// The application object's data and the font mapping every window relies on.
#include "app/application_app.h"

#include <QFont>
#include <QFontDatabase>
#include <QProxyStyle>
#include <QStringList>

#include "records/program_folder.h"
#include "records/program_version.h"
#include "ui/controls/skin_look.h"

namespace plindar {

namespace {

// Installed faces that carry both Latin and simplified Chinese glyphs, best first.
// Debian's fonts-wqy-microhei is what the set-up script installs.
const char* const kCjkFaces[] = {"WenQuanYi Micro Hei", "Noto Sans CJK SC",    "Noto Sans SC",
                                 "Source Han Sans SC",  "Droid Sans Fallback", "AR PL UMing CN"};

// Tooltips of the window come up after this long, shorter than Qt's default.
constexpr int kToolTipDelayMs = 500;

// The platform's own style, with the window's tooltip delay.
class CToolTipDelayStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == QStyle::SH_ToolTip_WakeUpDelay) {
            return kToolTipDelayMs;
        }
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

}  // namespace

void InstallFontSubstitutes(const std::string& settings_face) {
    const QStringList installed = QFontDatabase::families();
    QStringList substitutes;
    for (const char* face : kCjkFaces) {
        if (installed.contains(QString::fromUtf8(face), Qt::CaseInsensitive)) {
            substitutes << QString::fromUtf8(face);
        }
    }
    if (substitutes.isEmpty()) {
        return;  // Qt's own fallback is all there is; Latin text still shows.
    }
    QStringList faces = {QString::fromUtf8(kDefaultFaceName)};
    const QString configured = QString::fromStdString(settings_face);
    if (!configured.isEmpty() && !installed.contains(configured, Qt::CaseInsensitive)) {
        faces << configured;
    }
    for (const QString& face : faces) {
        QFont::removeSubstitutions(face);
        QFont::insertSubstitutions(face, substitutes);
    }
}

CApplicationApp::CApplicationApp(int& argc, char** argv) : QApplication(argc, argv) {
    setStyle(new CToolTipDelayStyle);  // the application owns it
    // The dock and the window list find the icon and name through the desktop
    // entry of this id: it is the Wayland app id, and as the application name it
    // is the X11 window class that the entry's StartupWMClass matches.
    setDesktopFileName(QString::fromLatin1(kDesktopApplicationId));
    setApplicationName(QString::fromLatin1(kDesktopApplicationId));
    setApplicationVersion(QString::fromLatin1(kProgramVersion));
    InstallFontSubstitutes(kDefaultFaceName);
}

void CApplicationApp::LoadLookAndFeel(const program_folders_stu& folders) {
    UseSkinLook(ReadSkinLook(folders));
    InstallFontSubstitutes(SkinLook().settings.FontName);
}

void CApplicationApp::LoadLookAndFeel(const std::string& folder) {
    UseSkinLook(ReadSkinLook(folder));
    InstallFontSubstitutes(SkinLook().settings.FontName);
}

}  // namespace plindar
