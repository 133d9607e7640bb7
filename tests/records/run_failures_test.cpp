// Which devices of a finished run count as failed, from the statuses the run left.
#include "records/run_failures.h"

#include <gtest/gtest.h>

#include "records/fixed_text.h"
#include "records/sql_management.h"
#include "support/temp_folder.h"

namespace plindar {
namespace {

// One table row gives the para, logo and anti-theft statuses set on a single device, and whether
// RunFailed must call its overall result a failure. A 0 is written for each stage that kind of run
// leaves alone.
struct outcome_case {
    const char* what;
    int para, logo, antitheft;
    bool failed;
};

// One device per case, each with the statuses a run of that kind leaves.
const outcome_case kOutcomes[] = {
    {"anti-theft success", 0, 0, STATUS_OPERATE_SUCCESS, false},
    {"anti-theft transfer fail", 0, 0, STATUS_TRANSMIT_FAIL, true},
    {"anti-theft failure report", 0, 0, STATUS_OPERATE_FAIL, true},
    {"lock-code mismatch", 0, 0, STATUS_LOCKCODE_MISMATCH, true},
    {"no report in time", 0, 0, STATUS_TRANSMIT_FINISH, true},
    {"never got going", 0, 0, STATUS_OPERATING, true},
    {"logo only success", 0, STATUS_OPERATE_SUCCESS, 0, false},
    {"logo and configuration success", STATUS_OPERATE_SUCCESS, STATUS_OPERATE_SUCCESS, 0, false},
    {"configuration sent, logo failed", STATUS_OPERATE_SUCCESS, STATUS_TRANSMIT_FAIL, 0, true},
    {"logo sent, configuration refused", STATUS_OPERATE_FAIL, STATUS_OPERATE_SUCCESS, 0, true},
    {"device timeout", STATUS_DEVICE_RESPOND_TIMEOUT, 0, 0, true},
};

TEST(RunFailuresTest, OnlyDevicesThatSucceededAreLeftOut) {
    test::TempFolder folder;
    CSqlManagement store(folder.Path(), nullptr);
    std::vector<std::string> macs, expected;
    for (size_t i = 0; i < std::size(kOutcomes); ++i) {
        const outcome_case& c = kOutcomes[i];
        char mac[18];
        // Case i gets the MAC ending in i + 1, in uppercase hex. The eleven cases give 01 to 0B,
        // so none of them meets the FF used for the unknown device below.
        std::snprintf(mac, sizeof(mac), "02:5A:00:00:00:%02zX", i + 1);
        ap_discover_stu device{};
        WriteFixedText(device.mac, mac);
        ASSERT_TRUE(store.InsertDevice(device));
        ASSERT_TRUE(store.SetParaStatus(mac, c.para));
        ASSERT_TRUE(store.SetLogoStatus(mac, c.logo));
        ASSERT_TRUE(store.SetAntiTheftStatus(mac, c.antitheft));
        macs.push_back(mac);
        if (c.failed) {
            expected.push_back(mac);
        }
        // Each case is checked on its own overall result, so a failing row reports its
        // description.
        EXPECT_EQ(RunFailed(store.GetOverallResult(mac)), c.failed) << c.what;
    }
    // A device the store does not hold never succeeded either.
    macs.push_back("02:5A:00:00:00:FF");
    expected.push_back("02:5A:00:00:00:FF");
    // The expected list is built in the same order as macs, with the unknown device last. The test
    // therefore expects FailedDevices to keep the order of its input.
    EXPECT_EQ(FailedDevices(store, macs), expected);
}

}  // namespace
}  // namespace plindar
