// Building transmit jobs.
#include "protocol/transmit_job.h"

#include <cstddef>
#include <cstring>

#include "protocol/frame_format.h"

namespace plindar {

// The assert holds only when destination, source and ether_type lead the struct with no padding,
// so the 14-byte copy takes exactly them.
static_assert(offsetof(transmit_job_stu, ether_type) + sizeof(transmit_job_stu::ether_type) ==
                  kEthernetHeaderSize,
              "a job starts with the header of its frames");

void CopyJobHeader(const transmit_job_stu& job, transmit_frame_stu* frame) {
    std::memcpy(frame, &job, kEthernetHeaderSize);
}

void CopyJobAddressing(const transmit_job_stu& from, transmit_job_stu* to) {
    // Copies everything before para_path, which is the header, kind and any padding between them.
    std::memcpy(to, &from, offsetof(transmit_job_stu, para_path));
}

transmit_job_stu MakeTransmitJob(const mac_address& device, const mac_address& adapter,
                                 TransmitJobKind kind) {
    transmit_job_stu job;
    // Zeroing first leaves every text empty and gives padding bytes a defined value, which
    // CopyJobAddressing also copies.
    std::memset(&job, 0, sizeof(job));
    std::memcpy(job.destination, device.data(), kMacLength);
    std::memcpy(job.source, adapter.data(), kMacLength);
    // The EtherType is written high byte first.
    job.ether_type[0] = static_cast<uint8_t>(kEtherType >> 8);
    job.ether_type[1] = static_cast<uint8_t>(kEtherType & 0xFF);
    job.kind = kind;
    return job;
}

bool SetJobText(char* field, size_t width, std::string_view text) {
    // The field is cleared before the checks, so a refused text leaves it empty.
    std::memset(field, 0, width);
    // Using >= keeps one byte for the terminator: with width 260, a 259-byte text fits and a
    // 260-byte one is refused. An embedded NUL is refused because reading the field back would
    // stop there.
    if (text.size() >= width || text.find('\0') != std::string_view::npos) {
        return false;
    }
    std::memcpy(field, text.data(), text.size());
    return true;
}

std::string JobContent(const transmit_job_stu& job, DeviceOperation operation) {
    auto text_of = [](const char* field, size_t width) {
        // strnlen stops at width, so a field with no terminating zero still ends at its width.
        return std::string(field, strnlen(field, width));
    };
    switch (operation) {
        case OPERATION_PARA:
            return text_of(job.para_path, sizeof(job.para_path));
        case OPERATION_LOGO:
            return text_of(job.logo_path, sizeof(job.logo_path));
        // Anti-theft, like any operation not listed, carries the command field.
        case OPERATION_ANTITHEFT:
            break;
    }
    return text_of(job.command, sizeof(job.command));
}

}  // namespace plindar
