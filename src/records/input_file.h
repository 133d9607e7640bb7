// The check every file the program reads passes first: it exists, is a regular
// file and can be opened for reading without blocking.
#pragma once

#include <cstdint>
#include <string>

namespace plindar {

enum InputFileProblem {
    INPUT_FILE_OK,
    INPUT_FILE_MISSING,      // nothing by that name
    INPUT_FILE_DIRECTORY,    // a folder
    INPUT_FILE_NOT_REGULAR,  // a FIFO, device, socket: reading it could block for ever
    INPUT_FILE_UNREADABLE,   // there, but cannot be opened for reading
};

struct input_file_check {
    InputFileProblem problem = INPUT_FILE_OK;
    std::string message;  // translated, names the path; empty when OK
    uint64_t size = 0;    // bytes, when OK
};

// Looks at `path` without reading from it: a FIFO is recognised before anything
// opens it (an open for reading would wait for a writer), and the readability
// test opens with O_NONBLOCK in case the file was swapped for one in between.
input_file_check CheckInputFile(const std::string& path);

// True when both paths name one file (same device and inode): writing to one
// would replace the other. False when either cannot be looked at.
bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace plindar
