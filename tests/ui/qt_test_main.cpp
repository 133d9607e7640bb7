// main of the widget tests: GoogleTest inside the application object the windows
// read their look from, on the offscreen platform unless one is chosen.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include "app/application_app.h"
#include "ui/ui_test_support.h"

#if defined(__SANITIZE_THREAD__)
// Qt Gui hands large image work to a Qt thread pool. Qt is not instrumented, so
// TSan does not see the pool's hand-over of each task, nor its threads waiting at
// exit, and reports them as races. Only stacks through Qt's pool or Qt Gui are
// suppressed; the engine's threads are our own and run neither.
extern "C" const char* __tsan_default_suppressions() {
    return "race:QRunnable::create\n"
           "race:QThreadPoolPrivate::enqueueTask\n"
           "race:QWaitCondition::~QWaitCondition\n"
           "race:libQt6Gui.so.6\n"
           // Qt Core's implicitly shared data, handed to the pool the same way.
           "race:QArrayData::reallocateUnaligned\n";
}
#endif

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    testing::InitGoogleTest(&argc, argv);
    plindar::CApplicationApp app(argc, argv);
    app.LoadLookAndFeel(plindar::test::StageFolder());
    return RUN_ALL_TESTS();
}
