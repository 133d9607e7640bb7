// The numbers of the device protocol's type and code fields. They sit below every
// layer so that the table of operations, which the store and the run logs read
// too, can name them; the frame layout itself is the protocol layer's.
#pragma once

#include <cstdint>

namespace plindar {

// Frame types (offset 14).
enum FrameType : uint16_t {
    FRAME_TYPE_DISCOVER = 0,
    FRAME_TYPE_PARA = 1,
    FRAME_TYPE_LOGO = 2,
    FRAME_TYPE_ANTITHEFT = 3,
};

// Frame codes (offset 18).
enum FrameCode : uint16_t {
    CODE_DISCOVER_REQ = 1,
    CODE_PARA_FILE = 2,
    CODE_LOGO_FILE = 3,
    CODE_ACK = 4,
    CODE_PARA_FAIL = 5,
    CODE_PARA_OK = 6,
    CODE_LOGO_FAIL = 7,
    CODE_LOGO_OK = 8,
    CODE_ANTITHEFT_FAIL = 9,
    CODE_ANTITHEFT_OK = 10,
    CODE_ANTITHEFT_CMD = 11,
};

}  // namespace plindar
