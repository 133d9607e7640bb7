# Precompiled headers for the targets that include Qt Widgets: their sources spend
# most of their compile time parsing the same Qt headers, so each such target
# parses them once. PLINDAR_PRECOMPILED_HEADERS=OFF compiles every source on its own,
# which shows a header that forgot an include of its own.
option(PLINDAR_PRECOMPILED_HEADERS "Precompile the Qt headers of the window's targets" ON)

# The Qt and standard headers most sources of the window and its tests include.
set(PLINDAR_QT_PCH_HEADERS
    <QApplication> <QWidget> <QPainter> <QString> <QStringList> <QTimer> <QPixmap>
    <QLabel> <QColor> <QPointer> <QFontMetrics> <QLineEdit> <QMenu> <QMouseEvent>
    <memory> <string> <vector> <functional>)
# The tests' additions: QTest and GoogleTest are in almost every widget test.
set(PLINDAR_QT_TEST_PCH_HEADERS <QTest> <QSignalSpy> <gtest/gtest.h>)

# plindar_precompile_qt(TARGET [TESTS]): TARGET's sources get the Qt headers above
# precompiled, and with TESTS the test headers too.
function(plindar_precompile_qt target)
    if(NOT PLINDAR_PRECOMPILED_HEADERS)
        return()
    endif()
    cmake_parse_arguments(P "TESTS" "" "" ${ARGN})
    set(headers ${PLINDAR_QT_PCH_HEADERS})
    if(P_TESTS)
        list(APPEND headers ${PLINDAR_QT_TEST_PCH_HEADERS})
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
