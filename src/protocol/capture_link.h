// Run captures at the link: a provider that wraps another and records every frame
// the run sends and every protocol frame that arrives on the adapters it uses.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/capture_file.h"
#include "protocol/link.h"

namespace plindar {

class CCaptureLinkProvider final : public CLinkProvider {
public:
    CCaptureLinkProvider(std::shared_ptr<CLinkProvider> inner, std::shared_ptr<CCaptureFile> file);
    ~CCaptureLinkProvider() override;  // Stop()
    CCaptureLinkProvider(const CCaptureLinkProvider&) = delete;
    CCaptureLinkProvider& operator=(const CCaptureLinkProvider&) = delete;

    // The first time a device is opened, a receive-only capture of its own is
    // opened on it before the caller's handle, so nothing that arrives for the
    // caller is missed. Every handle returned records what it sends.
    std::unique_ptr<CLinkHandle> Open(const std::string& device, const link_open_options& options,
                                      LinkOpenError* error_kind, std::string* error_text) override;
    bool ListCaptureDevices(std::vector<std::string>* names, std::string* error_text) override;
    std::vector<local_adapter_node> ListAdapters() override;
    InterfaceKind ClassifyInterface(const std::string& name) override;
    // The wrapped link's: recording frames changes nothing of the run's timing.
    std::shared_ptr<const CClock> Clock() const override { return inner_->Clock(); }

    // Stops the receiving captures, says how many frames they missed, if any, and
    // closes the file. Frames sent later are not recorded. Safe to call twice.
    void Stop();

private:
    // One adapter's receive-only capture and the thread that records its frames.
    struct capture_tap {
        std::unique_ptr<CLinkHandle> handle;
        std::thread thread;
    };

    void EnsureTap(const std::string& device);
    void RecordArrivals(CLinkHandle* handle);

    const std::shared_ptr<CLinkProvider> inner_;
    const std::shared_ptr<CCaptureFile> file_;

    std::mutex mutex_;  // the taps and the flags below
    std::map<std::string, capture_tap> taps_;
    bool tap_failure_said_ = false;
    bool stopped_ = false;
    std::atomic<bool> stopping_{false};  // the taps take what they hold and end
};

}  // namespace plindar
