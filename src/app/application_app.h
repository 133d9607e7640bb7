// The application object: Qt's application with the window's style and names, the
// font mapping every window relies on, and start-up (InitInstance), which builds
// the engine, the look and the main window and hands the pages what they need.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <string>

#include "records/sql_management.h"

namespace plindar {

struct program_folders_stu;
struct run_options_stu;

class CApplicationApp : public QApplication {
public:
    CApplicationApp(int& argc, char** argv);

    // Start-up: single instance, program folder, language, the look, the engine's
    // singletons, then the main window until it closes. A program folder that cannot
    // be used ends it with kWindowExitBadUsage and the reason on stderr.
    int InitInstance(const run_options_stu& options);

    // Reads the look (Setting.ini, the user's copy in the program folder when there
    // is one, and the skin paths of the resource folder), gives it to the window's
    // controls and maps its face to an installed one. Once, before any window.
    void LoadLookAndFeel(const program_folders_stu& folders);
    // The same with one folder for both (ends with '/').
    void LoadLookAndFeel(const std::string& folder);

private:
    // Shows an engine message as a note over the main window (or alone before it
    // is up); engine messages may come from any thread.
    operator_message_fn NoteSink();

    // The window engine messages are shown over; null before and after it runs.
    QPointer<QWidget> main_window_;
};

// Maps the faces the look names to an installed face with CJK glyphs, through Qt's
// substitution table. Called by the constructor; exposed for tests.
void InstallFontSubstitutes(const std::string& settings_face);

}  // namespace plindar
