// What a page is handed when it is made: the engine's objects it works with and
// the folders it reads and writes. The window builds one for all its pages, so no
// page fetches a service from the application on its own.
#pragma once

#include <string>

namespace plindar {

class AcTransmitManage;
class CApplyRun;
class CSqlManagement;

struct page_services_stu {
    // Null when the window runs without an engine (a test of the window's frame):
    // a page then offers its controls but starts nothing.
    CSqlManagement* store = nullptr;
    AcTransmitManage* transmit_manager = nullptr;
    // The apply runs the pages start and the device list follows.
    CApplyRun* apply_run = nullptr;
    std::string program_folder;   // everything the pages write (ends with '/')
    std::string resource_folder;  // the shipped resources they read (ends with '/')
    // The adapter named on the command line (--adapter), chosen first when listed.
    std::string preselected_adapter;
};

}  // namespace plindar
