// What the widget tests share: the staged program folder, test images written on
// the fly (solid PNGs and small GIFs), and reading back what a widget painted.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <ostream>
#include <string>
#include <vector>

#include "ui/page_services.h"

class QAbstractButton;
class QDialog;
class QWidget;

namespace plindar {
class CTEditGdiplus;
}

// Qt texts in test messages and in GoogleTest's failure output.
inline std::ostream& operator<<(std::ostream& out, const QString& text) {
    return out << text.toStdString();
}
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace plindar::test {

// Simplified Chinese, the language the tests switch the window's texts to.
constexpr unsigned kChineseLcid = 2052;

// The limit of a wait for a page's work (a scan, a run, a file read, a dialog):
// far beyond what it needs, so that only a fault makes a wait run out.
constexpr int kWaitMs = 40000;

// What a dialog's exec() returns when the action under test left it open and
// EndIfStillOpen had to end it, kSafetyNetMs after it opened.
constexpr int kLeftOpen = -99;
constexpr int kSafetyNetMs = 30000;
void EndIfStillOpen(QDialog* dialog);

// A click in the middle of `button`, where the operator clicks.
void ClickButton(QAbstractButton* button);

// Replaces what `box` holds by typing `text` into it, as the operator does.
void TypeInto(CTEditGdiplus* box, const QString& text);

// The staged program folder (PLINDAR_STAGE_DIR), or the source tree's resources
// when the tests run outside CTest. Ends with a slash.
std::string StageFolder();

// The services of a window without an engine: pages that write into
// `program_folder` and read the staged resources, and start nothing.
page_services_stu StagedServices(const std::string& program_folder = StageFolder());

// The program folder of the whole widget test program (PLINDAR_HOME, a temporary
// folder): the program folder is fixed the first time anything asks for it, so
// every test file that needs to know it asks here, before main.
const std::string& ProgramHome();

// A PNG of one colour in `folder`; returns its full path.
QString WriteSolidPng(const std::string& folder, const QString& name, QSize size,
                      const QColor& colour);
QString WriteBytes(const std::string& folder, const QString& name, const QByteArray& bytes);

// The two colours every test GIF uses, by palette index.
const QColor kGifFirstColour(255, 0, 0);
const QColor kGifSecondColour(0, 0, 255);

// A GIF89a of `size` with one frame per entry of `frames`, each frame filled with
// palette index 0 or 1, every frame shown `delay_cs` hundredths of a second. An
// empty list gives a well-formed GIF without frames.
QByteArray EncodeGif(QSize size, const std::vector<int>& frames, int delay_cs);

// What `widget` paints, as an image of its own size.
QImage Render(QWidget* widget);

// Colours equal within `tolerance` per channel (anti-aliasing, colour rounding).
bool Near(const QColor& a, const QColor& b, int tolerance = 8);

// Number of pixels in `area` of `image` that are near `colour`.
int CountNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 8);

// What the next message box said, and whether it came up at all.
struct note_seen {
    bool shown = false;
    QString title;
    QString text;
    bool cancel_visible = false;
};

// Answers the next message box with a click on its Ok (answer 1) or Cancel button
// once it is up, and records what it said in `seen`, which must outlive it.
void AnswerNextNote(int answer, note_seen* seen);

// Shows `widget`, waits until the platform has exposed and activated it, and puts
// the pointer in its bottom-right corner.
bool ShowActive(QWidget* widget);

}  // namespace plindar::test
