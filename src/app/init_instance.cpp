// Start-up and shutdown of the window: the steps in their order, each mapped to
// what Linux and Qt need.
#include <QMetaObject>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/application_app.h"
#include "app/main_window.h"
#include "engine/engine_run.h"
#include "engine/run_options.h"
#include "engine/single_instance.h"
#include "records/diagnostic_log.h"
#include "records/language.h"
#include "records/program_folder.h"
#include "records/program_folder_lock.h"
#include "ui/note_dlg.h"
#include "ui/qt_translations.h"
#include "ui/translate_window.h"

namespace plindar {

namespace {

// A function of its own, not a lambda, so that the log names it rather than a
// call operator.
void LogWindowShown() {
    WRITE_DIAGNOSTIC(DIAGNOSTIC_INFO, "main window shown");
}

}  // namespace

// Engine messages may come from any thread; the note is shown on the UI thread.
operator_message_fn CApplicationApp::NoteSink() {
    return [this](const std::string& text) {
        QString message = QString::fromStdString(text);
        QMetaObject::invokeMethod(
            this,
            [this, message] {
                ShowNote(TrText("Note"), message, NoteButtons::kOkOnly, main_window_.data());
            },
            Qt::QueuedConnection);
    };
}

int CApplicationApp::InitInstance(const run_options_stu& options) {
    // Qt was started when this object was made; the lock comes before anything
    // else, so that a second copy touches nothing.
    CSingleInstanceGuard guard;
    switch (guard.TryAcquire()) {
        case InstanceLock::Acquired:
            break;
        case InstanceLock::Taken:
            return 0;  // a copy runs already: end silently, leave it alone
        case InstanceLock::Failed:
            // Nothing to guard with; one copy more is better than none at all.
            WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "single instance lock fail: %s",
                             guard.ErrorText().c_str());
            break;
    }

    // Before any window: a folder that cannot hold the store and the logs is said on
    // stderr, as a bad option is, whatever chose it.
    std::vector<std::string> resource_problems;
    if (std::string refused = UseProgramFolder(options.home, &resource_problems);
        !refused.empty()) {
        std::fprintf(stderr, "plindar: %s\n", refused.c_str());
        return kWindowExitBadUsage;
    }
    QString resource_note;
    for (const std::string& problem : resource_problems) {
        std::fprintf(stderr, "plindar: %s\n", problem.c_str());
        WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "%s", problem.c_str());
        resource_note += (resource_note.isEmpty() ? "" : "\n") + QString::fromStdString(problem);
    }
    InitLanguage(GetResourceFolder());
    // Qt's own dialogs in the same language; without Qt's translations installed
    // they stay in English.
    if (!UseQtTranslations(GetLanguageChoice().name) &&
        !QtLocaleOfLanguage(GetLanguageChoice().name).isEmpty()) {
        WRITE_DIAGNOSTIC(DIAGNOSTIC_INFO, "no Qt translations for %s: Qt's dialogs stay English",
                         GetLanguageChoice().name.c_str());
    }
    LoadLookAndFeel(GetProgramFolders());
    if (!resource_note.isEmpty()) {
        ShowNote(TrText("Note"), resource_note, NoteButtons::kOkOnly, nullptr);
    }

    // While the window runs it may write the store and generated files at any
    // time: a command-line run (or another user's window) on the same folder is
    // refused, and this window is refused when one of them came first.
    CProgramFolderLock folder_lock;
    if (!folder_lock.TryAcquire(GetProgramFolder(), "plindar")) {
        std::fprintf(stderr, "plindar: %s\n", folder_lock.Error().c_str());
        ShowNote(TrText("Note"), QString::fromStdString(folder_lock.Error()), NoteButtons::kOkOnly,
                 nullptr);
        return kWindowExitBadUsage;
    }

    CEngineRun engine;
    std::string error;
    if (!options.capture.empty() && !engine.OpenCapture(options.capture, NoteSink(), &error)) {
        std::fprintf(stderr, "plindar: %s\n", error.c_str());
        ShowNote(TrText("Note"), QString::fromStdString(error), NoteButtons::kOkOnly, nullptr);
        return kWindowExitBadUsage;
    }
    if (!engine.Start(options, NoteSink(), NoteSink(), &error)) {
        ShowNote(
            TrText("Note"),
            TrText("Cannot start the simulated devices.") + "\n" + QString::fromStdString(error),
            NoteButtons::kOkOnly, nullptr);
        return 1;
    }
    // What every page works with, handed to each as the window makes it.
    page_services_stu services;
    services.store = engine.Store();
    services.transmit_manager = engine.Manager();
    services.apply_run = engine.ApplyRun();
    services.program_folder = GetProgramFolders().program;
    services.resource_folder = GetProgramFolders().resources;
    services.preselected_adapter = options.adapter;

    int result = 0;
    {
        auto window = std::make_unique<CApplicationDlg>(services);
        main_window_ = window.get();
        setQuitOnLastWindowClosed(false);
        connect(window.get(), &QDialog::finished, this, &QCoreApplication::quit);
        window->show();
        // Once the first frame is up; start-up time is measured against this line.
        QTimer::singleShot(0, window.get(), &LogWindowShown);
        result = exec();
        main_window_ = nullptr;
    }

    // Shutdown: the window and its pages (and their timers) are gone; every worker
    // and listener thread is told to stop and joined before the store closes.
    engine.Stop();
    return result;
}

}  // namespace plindar
