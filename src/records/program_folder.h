// The program folder: where every file of the system is found and written.
#pragma once

#include <string>

namespace plindar {

// The folder of the running executable with a trailing slash, or the folder named
// by PLINDAR_HOME (with a slash added when missing) so that tests and operators
// can run the program against another folder. Computed once, on first use.
const std::string& GetProgramFolder();

// The folder of the running executable with a trailing slash, whatever PLINDAR_HOME
// says: where the shipped resources are staged.
std::string GetExecutableFolder();

// Why `folder` cannot serve as the program folder (it is missing, not a folder, or
// this user cannot create files in it), naming it and the cause; empty when it can.
// Looks only: nothing is created or changed.
std::string CheckProgramFolder(const std::string& folder);

}  // namespace plindar
