// The shared receive loop of the threads that own a capture handle.
#include "protocol/receive_loop.h"

#include <cstddef>

#include "protocol/frame_format.h"

namespace plindar {

namespace {

// The EtherType's byte position in a received frame is taken from the layout of
// transmit_frame_stu, and IsProtocolFrame reads those two bytes straight from the raw buffer.
constexpr size_t kEtherTypeOffset = offsetof(transmit_frame_stu, ether_type);

}  // namespace

void RunReceiveLoop(CLinkHandle* handle, const receive_loop_options& options,
                    const receive_loop_calls& calls) {
    uint8_t received[kMaxEthernetFrame];
    // A batch of 0 is treated as 1, so batch_end then follows every frame.
    const size_t batch = options.batch == 0 ? 1 : options.batch;
    size_t taken = 0;
    // batch_end fires only when at least one frame was taken since the last call, so an Error or
    // Interrupted result with nothing taken calls nothing; the count is reset either way.
    auto end_batch = [&] {
        if (taken > 0 && calls.batch_end) {
            calls.batch_end();
        }
        taken = 0;
    };
    for (;;) {
        // Within a batch only what is there already is taken.
        const std::chrono::microseconds wait =
            taken == 0 ? options.wait : std::chrono::microseconds::zero();
        size_t length = 0;
        const LinkReceive result = handle->Receive(received, sizeof(received), &length, wait);
        switch (result) {
            case LinkReceive::Frame:
                if (calls.frame) {
                    calls.frame(received, length);
                }
                // With batch 4, the fourth frame in a row ends the batch, and the next Receive
                // waits the full options.wait again.
                if (++taken >= batch) {
                    end_batch();
                }
                break;
            case LinkReceive::Timeout:
                // A timeout with frames taken came from a zero wait, so it only means nothing more
                // was queued; quiet is told only when a whole wait passed with nothing.
                if (taken > 0) {
                    end_batch();
                } else if (calls.quiet) {
                    calls.quiet();
                }
                break;
            case LinkReceive::Error:
                end_batch();
                // Without rest the loop ends at the first failure; rest returning false keeps it
                // receiving.
                if (!calls.rest || calls.rest(options.error_pause)) {
                    return;
                }
                break;
            case LinkReceive::Interrupted:
                end_batch();
                return;
        }
    }
}

bool IsProtocolFrame(const uint8_t* frame, size_t length) {
    // The two EtherType bytes are read high byte first, in network order.
    return length >= kEthernetHeaderSize &&
           ((frame[kEtherTypeOffset] << 8) | frame[kEtherTypeOffset + 1]) == kEtherType;
}

}  // namespace plindar
