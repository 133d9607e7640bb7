// The transmit manager: its parts, and the process-wide instance.
#include "protocol/ac_transmit_manage.h"

#include <mutex>

#include "protocol/pcap_link.h"
#include "records/sql_management.h"

namespace plindar {

namespace {

std::mutex& InstanceMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<AcTransmitManage>& InstanceSlot() {
    static std::unique_ptr<AcTransmitManage> instance;
    return instance;
}

}  // namespace

AcTransmitManage::AcTransmitManage(CSqlManagement* store, std::shared_ptr<CLinkProvider> link)
    : adapter_(std::move(link)),
      reports_(store),
      discovery_(&adapter_, &reports_, store),
      transmit_workers_(&adapter_, store, &reports_) {
    // Set before any thread of the listener or the workers exists.
    reports_.SetRunBoard(&transmit_workers_.Progress());
}

AcTransmitManage::~AcTransmitManage() {
    transmit_workers_.StopAll();
    discovery_.StopThreads();
}

AcTransmitManage& AcTransmitManage::GetInstance() {
    std::lock_guard<std::mutex> lock(InstanceMutex());
    auto& instance = InstanceSlot();
    if (!instance) {
        instance = std::make_unique<AcTransmitManage>(&CSqlManagement::GetInstance(),
                                                      std::make_shared<CPcapLinkProvider>());
    }
    return *instance;
}

void AcTransmitManage::ReleaseInstance() {
    std::unique_ptr<AcTransmitManage> released;
    {
        std::lock_guard<std::mutex> lock(InstanceMutex());
        released = std::move(InstanceSlot());
    }
    // Destroyed outside the instance lock: stopping threads may take a moment.
}

}  // namespace plindar
