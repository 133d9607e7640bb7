// A link that wraps another one, for tests that change one thing a real handle
// does (its filter, its drop count) and keep everything else.
#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "protocol/link.h"

namespace plindar::test {

// Passes every call on to the handle it wraps; a test overrides what it changes.
class CWrappedLinkHandle : public CLinkHandle {
public:
    explicit CWrappedLinkHandle(std::unique_ptr<CLinkHandle> inner) : inner_(std::move(inner)) {}
    bool SetFilter(const std::string& expression) override { return inner_->SetFilter(expression); }
    bool Send(const uint8_t* frame, size_t length) override { return inner_->Send(frame, length); }
    LinkReceive Receive(uint8_t* buffer, size_t capacity, size_t* length,
                        std::chrono::microseconds timeout) override {
        return inner_->Receive(buffer, capacity, length, timeout);
    }
    void Interrupt() override { inner_->Interrupt(); }
    void Wake() override { inner_->Wake(); }
    std::string LastError() const override { return inner_->LastError(); }
    uint64_t DroppedFrames() override { return inner_->DroppedFrames(); }

protected:
    CLinkHandle& Inner() { return *inner_; }

private:
    std::unique_ptr<CLinkHandle> inner_;
};

// Opens the wrapped provider's handles inside `Handle`, which is built from the
// opened handle and `args`; listing is the wrapped provider's.
template <class Handle, class... Args>
class CWrappedLinkProvider : public CLinkProvider {
public:
    explicit CWrappedLinkProvider(std::shared_ptr<CLinkProvider> inner, Args... args)
        : inner_(std::move(inner)), args_(std::move(args)...) {}
    std::unique_ptr<CLinkHandle> Open(const std::string& device, const link_open_options& options,
                                      LinkOpenError* error_kind, std::string* error_text) override {
        std::unique_ptr<CLinkHandle> handle = inner_->Open(device, options, error_kind, error_text);
        if (!handle) {
            return nullptr;
        }
        return std::apply(
            [&](const Args&... args) {
                return std::make_unique<Handle>(std::move(handle), args...);
            },
            args_);
    }
    bool ListCaptureDevices(std::vector<std::string>* names, std::string* error_text) override {
        return inner_->ListCaptureDevices(names, error_text);
    }
    std::vector<local_adapter_node> ListAdapters() override { return inner_->ListAdapters(); }
    std::shared_ptr<const CClock> Clock() const override { return inner_->Clock(); }

private:
    std::shared_ptr<CLinkProvider> inner_;
    std::tuple<Args...> args_;
};

}  // namespace plindar::test
