// The adapter binding: adapter list, capture device choice and display texts.
#include "protocol/adapter_binding.h"

#include <gtest/gtest.h>

#include <map>

#include "protocol/ac_transmit_manage.h"
#include "protocol/adapter_choice.h"
#include "records/fixed_text.h"

namespace plindar {
namespace {

// Builds one entry as a lister would report it: the given state byte, the MAC AA:BB:CC:0D:0E with
// `last` as its sixth byte, the description "Adapter <name>" and the bare name. In these tests
// only state 1 counts as up; 0 and 2 are both left out.
local_adapter_node Node(uint8_t state, const char* name, uint8_t last) {
    local_adapter_node node{};
    node.state = state;
    uint8_t mac[6] = {0xAA, 0xBB, 0xCC, 0x0D, 0x0E, last};
    std::copy(mac, mac + 6, node.info.hardware_address);
    WriteFixedText(node.info.description, std::string("Adapter ") + name);
    WriteFixedText(node.info.adapter_name, name);
    return node;
}

// A provider whose answers come from its public fields, so each test sets the adapters, interface
// kinds, capture devices and listing failure it needs. Open gives no handle, because none of these
// tests opens a link.
class CScriptedProvider : public CLinkProvider {
public:
    std::unique_ptr<CLinkHandle> Open(const std::string&, const link_open_options&, LinkOpenError*,
                                      std::string*) override {
        return nullptr;
    }
    bool ListCaptureDevices(std::vector<std::string>* names, std::string* error) override {
        // With `fail_listing` set it reports "no permission" and leaves `names` untouched.
        if (fail_listing) {
            *error = "no permission";
            return false;
        }
        *names = capture_devices;
        return true;
    }
    std::vector<local_adapter_node> ListAdapters() override { return adapters; }
    // Any name not put in `kinds` is reported as Missing.
    InterfaceKind ClassifyInterface(const std::string& name) override {
        const auto kind = kinds.find(name);
        return kind == kinds.end() ? InterfaceKind::Missing : kind->second;
    }

    std::vector<local_adapter_node> adapters;
    std::map<std::string, InterfaceKind> kinds;
    std::vector<std::string> capture_devices;
    bool fail_listing = false;
};

TEST(AdapterBinding, OnlyAdaptersThatAreUpAreListedInTheListersOrder) {
    auto provider = std::make_shared<CScriptedProvider>();
    // States 1, 0, 2 and 1 are given, so only eth0 and eth3 have state 1. The test expects exactly
    // those two, in the order the provider gave them.
    provider->adapters = {Node(1, "eth0", 1), Node(0, "eth1", 2), Node(2, "eth2", 3),
                          Node(1, "eth3", 4)};
    AcTransmitManage manager(nullptr, provider);
    // Seeded with one blank entry, so a size of 2 shows the list was replaced and not appended to.
    std::vector<adapter_info_stu> listed = {adapter_info_stu{}};  // emptied first
    manager.GetAdapterList(&listed);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(ReadFixedText(listed[0].adapter_name), "eth0");
    EXPECT_EQ(ReadFixedText(listed[1].adapter_name), "eth3");
}

TEST(AdapterBinding, ANameThatIsNotAnAdapterThatIsUpIsToldApart) {
    auto provider = std::make_shared<CScriptedProvider>();
    provider->adapters = {Node(1, "eth0", 1), Node(0, "eth1", 2)};
    provider->kinds = {{"eth0", InterfaceKind::Ethernet},
                       {"eth1", InterfaceKind::Ethernet},
                       {"lo", InterfaceKind::Loopback},
                       {"wg0", InterfaceKind::NotEthernet}};
    AcTransmitManage manager(nullptr, provider);
    // Each name needs a different reason to be refused. eth1 is Ethernet but has state 0, and eth9
    // and "" are unknown to `kinds`. eth0 is up and Ethernet, but `capture_devices` is empty.
    const struct {
        const char* name;
        AdapterChoiceResult result;
    } cases[] = {
        {"eth1", AdapterChoiceResult::AdapterDown},
        {"lo", AdapterChoiceResult::Loopback},
        {"wg0", AdapterChoiceResult::NotEthernet},
        {"eth9", AdapterChoiceResult::NoSuchInterface},
        {"", AdapterChoiceResult::NoSuchInterface},
        // Up, but the capture library lists no device for it.
        {"eth0", AdapterChoiceResult::NoCaptureDevice},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseAdapter(manager, c.name).result, c.result) << c.name;
    }
}

TEST(AdapterBinding, DisplayTextShowsTheMacInLowerCase) {
    local_adapter_node node = Node(1, "eth0", 0xEF);
    // 0xEF and the 0x0D/0x0E bytes show that the hex is lower case and each byte keeps its leading
    // zero ("0d", not "d").
    EXPECT_EQ(FormatAdapterText(node.info), "Adapter eth0 (aa:bb:cc:0d:0e:ef)");
}

// `expected` is an index into `devices`, or -1 when nothing fits. For {"eth10", "eth1"} and
// "eth1", the exact match at index 1 beats the earlier name that contains it. For two names that
// only contain "eth0", the first one (index 0) wins. An empty adapter matches nothing, even though
// every string contains "".
TEST(AdapterBinding, CaptureDeviceIsTheExactNameElseTheFirstThatContainsIt) {
    const struct {
        std::vector<std::string> devices;
        const char* adapter;
        int expected;
    } cases[] = {
        {{"any", "eth0", "eth1"}, "eth1", 2},
        {{"eth10", "eth1"}, "eth1", 1},  // a longer name containing it must not win
        {{"\\Device\\NPF_{A}", "\\Device\\NPF_{B}"}, "{B}", 1},
        {{"usb-x-eth0-a", "usb-x-eth0-b"}, "eth0", 0},  // first in the library's order
        {{"eth0"}, "wlan0", -1},
        {{"eth0"}, "", -1},
        {{}, "eth0", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindCaptureDevice(c.devices, c.adapter), c.expected) << c.adapter;
    }
}

TEST(AdapterBinding, SelectingKeepsThePreviousDeviceWhenNothingMatchesOrListingFails) {
    auto provider = std::make_shared<CScriptedProvider>();
    provider->capture_devices = {"any", "eth0", "eth1"};
    AcTransmitManage manager(nullptr, provider);
    std::vector<std::string> messages;
    // Collects every text the manager reports, so the test can see that it stays silent when
    // nothing matches.
    manager.SetMessageSink([&](const std::string& text) { messages.push_back(text); });

    // Among "any", "eth0" and "eth1", the exact name "eth1" is chosen.
    ASSERT_TRUE(manager.SelectPcapDevice(Node(1, "eth1", 1).info));
    EXPECT_EQ(manager.GetAdapterDeviceName(), "eth1");

    // No device contains "wlan0", so selection fails, the earlier choice stays, and nothing is
    // reported.
    EXPECT_FALSE(manager.SelectPcapDevice(Node(1, "wlan0", 2).info));
    EXPECT_EQ(manager.GetAdapterDeviceName(), "eth1");
    EXPECT_TRUE(messages.empty());

    provider->fail_listing = true;
    // A failed listing also keeps "eth1". It is reported once, with the manager's own text rather
    // than the provider's "no permission".
    EXPECT_FALSE(manager.SelectPcapDevice(Node(1, "eth0", 3).info));
    EXPECT_EQ(manager.GetAdapterDeviceName(), "eth1");
    EXPECT_EQ(messages, std::vector<std::string>{"pcap_findalldevs error"});
}

}  // namespace
}  // namespace plindar
