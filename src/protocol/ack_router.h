// One receive path per adapter for all transmit workers: a single capture handle
// whose thread hands each frame to the workers waiting for its source MAC.
//
// With a capture handle per worker the kernel offers every incoming frame to
// every worker's socket and runs every socket's filter on it, so one
// acknowledgement costs more the more workers run. Here a frame costs one table
// look-up, and only the worker it belongs to is woken.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "protocol/link.h"
#include "protocol/mac_text.h"

namespace plindar {

// How many received frames a worker may have waiting before more are dropped: as
// many as the kernel buffer of a worker's own capture handle held.
constexpr size_t kRoutedQueueFrames = 32;

class CRoutedLinkHandle;

class CAckRouter {
public:
    CAckRouter() = default;
    ~CAckRouter();
    CAckRouter(const CAckRouter&) = delete;
    CAckRouter& operator=(const CAckRouter&) = delete;

    // A handle on `device` that receives the protocol frames sent by `source` and
    // sends through the adapter's shared handle. It is registered before this
    // returns, so nothing the device answers to the first send can be missed.
    // The adapter's handle is opened with the first registration on it and closed
    // with the last. Null when the adapter cannot be opened (error_text says why).
    // With `own_sender` the handle sends through that instead (the benchmark
    // compares the two ways of sending).
    std::unique_ptr<CRoutedLinkHandle> Open(const std::shared_ptr<CLinkProvider>& link,
                                            const std::string& device, const mac_address& source,
                                            std::string* error_text,
                                            std::unique_ptr<CLinkHandle> own_sender = nullptr);

    // Frames the adapters' handles received from a MAC no worker waited for.
    uint64_t Unrouted() const { return unrouted_.load(std::memory_order_relaxed); }

private:
    friend class CRoutedLinkHandle;

    // One adapter's shared handle, its thread and its table of waiting workers.
    struct adapter_path {
        std::string device;
        std::unique_ptr<CLinkHandle> handle;
        // The clock of the provider that opened `handle`: the workers' timeouts on
        // this path are measured on it, as they would be on the handle itself.
        std::shared_ptr<const CClock> clock;
        std::thread thread;
        size_t users = 0;  // registered handles; guarded by the router's mutex

        std::mutex routes_mutex;  // the table below; held while a frame is handed over
        std::unordered_map<uint64_t, std::vector<CRoutedLinkHandle*>> routes;

        // Sends from all workers go out one at a time, so no link implementation
        // has to take concurrent sends on one handle.
        std::mutex send_mutex;

        std::mutex stop_mutex;
        std::condition_variable stop_signal;
        bool stop = false;
    };

    void RouteFrames(adapter_path* path);
    void Unregister(const std::shared_ptr<adapter_path>& path, uint64_t key,
                    CRoutedLinkHandle* handle);
    static void StopPath(adapter_path* path);

    std::mutex mutex_;  // the paths and their user counts
    std::map<std::string, std::shared_ptr<adapter_path>> paths_;
    std::atomic<uint64_t> unrouted_{0};
};

// A worker's view of the adapter while one transfer runs.
class CRoutedLinkHandle final : public CLinkHandle {
public:
    ~CRoutedLinkHandle() override;  // unregisters: later frames for it are dropped
    CRoutedLinkHandle(const CRoutedLinkHandle&) = delete;
    CRoutedLinkHandle& operator=(const CRoutedLinkHandle&) = delete;

    // The routing by source MAC is the filter; another expression is refused.
    bool SetFilter(const std::string& expression) override;
    bool Send(const uint8_t* frame, size_t length) override;
    LinkReceive Receive(uint8_t* buffer, size_t capacity, size_t* length,
                        std::chrono::microseconds timeout) override;
    void Interrupt() override;
    void Wake() override;
    std::string LastError() const override;

    // Frames dropped because the worker left too many unread.
    uint64_t Dropped();

private:
    friend class CAckRouter;
    CRoutedLinkHandle(CAckRouter* router, std::shared_ptr<CAckRouter::adapter_path> path,
                      uint64_t key, std::unique_ptr<CLinkHandle> own_sender);
    // Called by the router's thread with the path's routes_mutex held.
    void Deliver(const uint8_t* frame, size_t length);

    CAckRouter* router_;
    std::shared_ptr<CAckRouter::adapter_path> path_;
    const uint64_t key_;
    const std::unique_ptr<CLinkHandle> own_sender_;

    mutable std::mutex mutex_;  // everything below
    std::condition_variable arrived_;
    std::deque<std::vector<uint8_t>> queue_;
    bool interrupted_ = false;
    bool nudged_ = false;  // a Wake not yet taken by a Receive
    uint64_t dropped_ = 0;
    std::string last_error_;
};

}  // namespace plindar
