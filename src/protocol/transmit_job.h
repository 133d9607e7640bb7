// transmit_job_stu, one device's job for one transmit worker: where to send and what.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/mac_text.h"
#include "records/device_operation.h"

namespace plindar {

struct transmit_frame_stu;

constexpr size_t kJobPathSize = 260;
constexpr size_t kJobCommandSize = 512;

// Zero-filled before it is written. The first three fields are the first 14 bytes
// of every frame the job sends.
struct transmit_job_stu {
    uint8_t destination[6];
    uint8_t source[6];
    uint8_t ether_type[2];
    int32_t kind;
    char para_path[kJobPathSize];
    char logo_path[kJobPathSize];
    char command[kJobCommandSize];
};

// Copies the job's first 14 bytes (destination, source, EtherType) to the start
// of a frame: they are the header of every frame the job sends.
void CopyJobHeader(const transmit_job_stu& job, transmit_frame_stu* frame);
// Copies the header and the kind of `from` into `to`, leaving its texts alone.
void CopyJobAddressing(const transmit_job_stu& from, transmit_job_stu* to);

// A job with its header and kind; paths and command still empty.
transmit_job_stu MakeTransmitJob(const mac_address& device, const mac_address& adapter,
                                 TransmitJobKind kind);

// Writes a path or command into its field. A text that does not fit is refused
// (false, field left empty), never cut: a cut path would name another file and a
// cut command would be malformed.
bool SetJobText(char* field, size_t width, std::string_view text);
template <size_t N>
bool SetJobText(char (&field)[N], std::string_view text) {
    return SetJobText(field, N, text);
}

// The content a job carries for one of its operations: a file path or the command.
std::string JobContent(const transmit_job_stu& job, DeviceOperation operation);

}  // namespace plindar
