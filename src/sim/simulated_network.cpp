// Simulated segment with its virtual adapter and devices.
#include "sim/simulated_network.h"

#include "records/fixed_text.h"

namespace plindar {

namespace {

// The devices' side must take a whole discovery burst of the largest batches.
constexpr size_t kDeviceSideBufferBytes = 16 * 1024 * 1024;

}  // namespace

// Only the name kSimAdapterName opens anything; any other name returns nullptr with NoSuchDevice.
// Either error pointer may be null and is then skipped.
std::unique_ptr<CLinkHandle> CSimLinkProvider::Open(const std::string& device,
                                                    const link_open_options& options,
                                                    LinkOpenError* error_kind,
                                                    std::string* error_text) {
    if (device != kSimAdapterName) {
        if (error_kind)
            *error_kind = LinkOpenError::NoSuchDevice;
        if (error_text)
            *error_text = "no simulated adapter named '" + device + "'";
        return nullptr;
    }
    if (error_kind)
        *error_kind = LinkOpenError::None;
    // The new endpoint joins the host station, so it receives the devices' frames but never frames
    // sent by other host endpoints. The operator's buffer size is used here, while the devices'
    // side keeps its fixed 16 MiB.
    return segment_->OpenEndpoint(SIM_STATION_HOST, static_cast<size_t>(options.buffer_bytes));
}

// Listing cannot fail: the error text is never written, and the only name is the simulated
// adapter.
bool CSimLinkProvider::ListCaptureDevices(std::vector<std::string>* names, std::string*) {
    names->assign({kSimAdapterName});
    return true;
}

// One adapter, always reported as up, whose hardware address, description and name come from the
// kSimAdapter constants.
std::vector<local_adapter_node> CSimLinkProvider::ListAdapters() {
    local_adapter_node node{};
    node.state = kAdapterStateUp;
    std::copy(kSimAdapterMac.begin(), kSimAdapterMac.end(), node.info.hardware_address);
    WriteFixedText(node.info.description, kSimAdapterDescription);
    WriteFixedText(node.info.adapter_name, kSimAdapterName);
    return {node};
}

// Members are built in declaration order, segment_ first, because both the provider and the device
// runner need it.
CSimulatedNetwork::CSimulatedNetwork(const sim_device_options& options,
                                     std::shared_ptr<const CClock> clock)
    : segment_(CSimSegment::Create(std::move(clock))),
      provider_(std::make_shared<CSimLinkProvider>(segment_)),
      runner_(std::make_unique<CDeviceRunner>(
          segment_->OpenEndpoint(SIM_STATION_DEVICES, kDeviceSideBufferBytes), options,
          segment_->SharedClock())) {}

CSimulatedNetwork::~CSimulatedNetwork() {
    // Stopping here halts the devices before runner_ and the segment are destroyed.
    Stop();
}

bool CSimulatedNetwork::Start(std::string* error) {
    return runner_->Start(error);
}

void CSimulatedNetwork::Stop() {
    runner_->Stop();
}

}  // namespace plindar
