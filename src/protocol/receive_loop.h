// RunReceiveLoop: the receive loop of a thread that owns a capture handle, shared
// by the discovery listener, the acknowledgement router and the transmit loop:
// frames taken in batches, quiet moments told, and a pause after a failed receive
// so that a broken capture cannot make the thread spin.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "protocol/link.h"

namespace plindar {

struct receive_loop_options {
    // The longest one wait for a frame lasts; Interrupt ends it at once anyway.
    std::chrono::microseconds wait{0};
    // How long a failed capture rests before it is asked again.
    std::chrono::microseconds error_pause{0};
    // Frames taken one after the other without waiting before `batch_end` is
    // called; 1 calls it after every frame.
    size_t batch = 1;
};

// What the loop calls, all on its own thread; an empty one is skipped.
struct receive_loop_calls {
    // Any frame received (the caller judges it); the bytes last only for the call.
    std::function<void(const uint8_t* frame, size_t length)> frame;
    // The frames there were have been taken: nothing more was waiting, the batch
    // is full, or the loop is about to pause or end.
    std::function<void()> batch_end;
    // A whole wait passed without a frame.
    std::function<void()> quiet;
    // Rests `pause` after a failed receive; true when the loop is to end instead.
    // Without it the loop ends at the first failure.
    std::function<bool(std::chrono::microseconds pause)> rest;
};

// Receives on `handle` until it is interrupted or `rest` says to end.
void RunReceiveLoop(CLinkHandle* handle, const receive_loop_options& options,
                    const receive_loop_calls& calls);

// Whether `frame` is at least an Ethernet header of the protocol's EtherType:
// a capture filter is not trusted alone.
bool IsProtocolFrame(const uint8_t* frame, size_t length);

}  // namespace plindar
