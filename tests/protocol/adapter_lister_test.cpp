// The adapter lister on the real interface list (veth pairs) and on a damaged
// copy of the kernel's interface directory.
#include "protocol/adapter_lister.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <net/if.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/mac_text.h"
#include "protocol/pcap_link.h"
#include "records/fixed_text.h"
#include "support/temp_folder.h"
#include "support/veth_pair.h"

namespace plindar {
namespace {

namespace fs = std::filesystem;

// Linear search on `adapter_name`; returns a copy of the first match, or nullopt.
std::optional<local_adapter_node> FindAdapter(const std::vector<local_adapter_node>& adapters,
                                              const std::string& name) {
    for (const local_adapter_node& node : adapters) {
        if (ReadFixedText(node.info.adapter_name) == name) {
            return node;
        }
    }
    return std::nullopt;
}

// Runs `command` through the shell and gathers all of its standard output in 256-byte reads. It
// returns "" if popen fails, and the command's exit status is ignored.
std::string CommandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[256];
        while (size_t got = std::fread(chunk, 1, sizeof(chunk), pipe)) {
            output.append(chunk, got);
        }
        pclose(pipe);
    }
    return output;
}

// The MAC as iproute2 reports it, independently of how the lister reads it.
std::string IpLinkMac(const std::string& name) {
    // Returns the word after "link/ether" in the one-line output. The fallback text can never
    // equal a MAC, so a missing or failed `ip` shows up as a mismatch.
    std::istringstream words(CommandOutput("ip -o link show dev " + name));
    for (std::string word; words >> word;) {
        if (word == "link/ether" && words >> word) {
            return word;
        }
    }
    return "(no link/ether in ip output)";
}

// Checks that `name` is listed with `state`, with the MAC iproute2 shows, and with the "[virtual]"
// description expected for veth ends. SCOPED_TRACE tags any failure with the interface name.
void ExpectListedAs(const std::vector<local_adapter_node>& adapters, const std::string& name,
                    uint8_t state) {
    SCOPED_TRACE(name);
    const std::optional<local_adapter_node> node = FindAdapter(adapters, name);
    ASSERT_TRUE(node.has_value());
    EXPECT_EQ(node->state, state);
    EXPECT_EQ(FormatMacTextLower(node->info.hardware_address), IpLinkMac(name));
    EXPECT_EQ(ReadFixedText(node->info.description), name + " [virtual]");
}

TEST(AdapterLister, ListsVethEndsWithTheirStateAndMac) {
    test::VethPair pair;
    PLINDAR_REQUIRE_VETH(pair);

    std::vector<local_adapter_node> adapters = CPcapLinkProvider().ListAdapters();
    ExpectListedAs(adapters, pair.Host(), kAdapterStateUp);
    ExpectListedAs(adapters, pair.Devices(), kAdapterStateUp);
    // The loopback interface is never listed.
    EXPECT_FALSE(FindAdapter(adapters, "lo").has_value());
    unsigned previous_index = 0;
    for (const local_adapter_node& node : adapters) {
        const std::string name = ReadFixedText(node.info.adapter_name);
        // No listed adapter may have an all-zero MAC.
        const mac_address zero{};
        EXPECT_FALSE(std::equal(zero.begin(), zero.end(), node.info.hardware_address)) << name;
        // Interfaces can vanish between listing and looking up; only live ones count.
        if (const unsigned index = if_nametoindex(name.c_str())) {
            // Indexes must strictly increase, so the list comes in ifindex order.
            EXPECT_GT(index, previous_index) << name;
            previous_index = index;
        }
    }

    // Administrative state, not carrier: the host end stays up when its peer goes down.
    ASSERT_EQ(std::system(("ip link set " + pair.Devices() + " down").c_str()), 0);
    // The second listing goes through ListLocalAdapters directly, and the same checks must hold
    // for it.
    adapters = ListLocalAdapters();
    ExpectListedAs(adapters, pair.Host(), kAdapterStateUp);
    // State 0 is expected once the devices end is set down.
    ExpectListedAs(adapters, pair.Devices(), 0);
}

// A copy of /sys/class/net with healthy, foreign and damaged entries.
class FakeClassNet {
public:
    // A field left as nullopt means its file is not written at all. An empty `driver` means no
    // device folder is made.
    struct interface_stu {
        std::string name;
        std::optional<std::string> type;
        std::optional<std::string> flags;
        std::optional<std::string> ifindex;
        std::optional<std::string> address;
        std::string driver;  // empty: no bound device
        bool is_virtual = false;
    };

    // `class_net_` is built from `root_`, so `root_` must stay declared before it.
    explicit FakeClassNet(const std::string& root) : root_(root), class_net_(root_ / "class/net") {
        fs::create_directories(class_net_);
    }

    void Add(const interface_stu& item) {
        fs::path folder = class_net_ / item.name;
        // Virtual entries get a real folder under devices/virtual/net, and the class entry is a
        // directory symlink to it. The attribute files are then written through the link.
        if (item.is_virtual) {
            // As in sysfs: the class entry is a link into the device tree.
            const fs::path target = root_ / "devices/virtual/net" / item.name;
            fs::create_directories(target);
            fs::create_directory_symlink(target, folder);
        } else {
            fs::create_directories(folder);
        }
        Write(folder / "type", item.type);
        Write(folder / "flags", item.flags);
        Write(folder / "ifindex", item.ifindex);
        Write(folder / "address", item.address);
        // A driver is given as device/driver, a symlink to a folder named after the driver. The
        // lister can therefore only learn the driver from the link target's name.
        if (!item.driver.empty()) {
            const fs::path driver = root_ / "bus/drivers" / item.driver;
            fs::create_directories(driver);
            fs::create_directories(folder / "device");
            fs::create_directory_symlink(driver, folder / "device/driver");
        }
    }

    std::string ClassNet() const { return class_net_.string(); }

private:
    // Writes `text` verbatim, trailing newline included, or writes no file when it is nullopt. The
    // temporary stream closes at the end of the statement.
    static void Write(const fs::path& file, const std::optional<std::string>& text) {
        if (text) {
            std::ofstream(file) << *text;
        }
    }

    fs::path root_;
    fs::path class_net_;
};

TEST(AdapterLister, ReadsOnlySoundEthernetEntriesInIndexOrder) {
    test::TempFolder folder;
    FakeClassNet tree(folder.Path());
    const std::string kMac = "52:54:00:12:34:56\n";
    // Fields in order are name, type, flags, ifindex, address, driver and is_virtual. Most entries
    // spoil exactly one of these. badflags gives 0x1003 in decimal (4099) without the 0x prefix.
    // badmac has five octets. hugemac carries 100000 extra bytes. The last name is longer than an
    // interface name may be.
    const std::vector<FakeClassNet::interface_stu> interfaces = {
        {"eth0", "1\n", "0x1003\n", "5\n", kMac, "virtio_net"},
        {"down0", "1\n", "0x1002\n", "2\n", "52:54:00:AB:CD:EF\n"},
        {"br0", "1\n", "0x1003\n", "9\n", "02:00:00:00:00:09\n", "", true},
        {"lo", "772\n", "0x9\n", "1\n", "00:00:00:00:00:00\n", "", true},
        {"loopish", "1\n", "0x1009\n", "3\n", kMac},
        {"tun0", "65534\n", "0x1091\n", "4\n", kMac},
        {"zero0", "1\n", "0x1003\n", "6\n", "00:00:00:00:00:00\n"},
        {"junktype", "1x\n", "0x1003\n", "7\n", kMac},
        {"badflags", "1\n", "4099\n", "8\n", kMac},
        {"badmac", "1\n", "0x1003\n", "10\n", "52:54:00:12:34\n"},
        {"hugemac", "1\n", "0x1003\n", "11\n", kMac + std::string(100000, 'x')},
        {"noindex", "1\n", "0x1003\n", std::nullopt, kMac},
        {"notype", std::nullopt, "0x1003\n", "12\n", kMac},
        {"baddriver", "1\n", "0x1003\n", "13\n", "02:00:00:00:00:0D\n", "bad driver!"},
        {"this-name-is-too-long", "1\n", "0x1003\n", "14\n", kMac},
    };
    for (const auto& item : interfaces) {
        tree.Add(item);
    }

    struct expected_stu {
        std::string name;
        uint8_t state;
        std::string mac;
        std::string description;
    };
    // Only these four survive, sorted by ifindex: 2, 5, 9 and 13. down0's flags 0x1002 lack the
    // IFF_UP bit, so its state is 0. baddriver is listed, but its unusable driver name is left out
    // of the description. The other entries are dropped as loopback, not Ethernet, all-zero MAC or
    // unreadable.
    const std::vector<expected_stu> expected = {
        {"down0", 0, "52:54:00:AB:CD:EF", "down0"},
        {"eth0", kAdapterStateUp, "52:54:00:12:34:56", "eth0 [virtio_net]"},
        {"br0", kAdapterStateUp, "02:00:00:00:00:09", "br0 [virtual]"},
        {"baddriver", kAdapterStateUp, "02:00:00:00:00:0D", "baddriver"},
    };
    const std::vector<local_adapter_node> adapters = ListLocalAdaptersIn(tree.ClassNet());
    ASSERT_EQ(adapters.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const adapter_info_stu& info = adapters[i].info;
        EXPECT_EQ(ReadFixedText(info.adapter_name), expected[i].name);
        EXPECT_EQ(adapters[i].state, expected[i].state);
        EXPECT_EQ(FormatMacText(info.hardware_address), expected[i].mac);
        // The two bytes after the six-byte MAC must stay zero.
        EXPECT_EQ(info.hardware_address[6], 0);
        EXPECT_EQ(info.hardware_address[7], 0);
        EXPECT_EQ(ReadFixedText(info.description), expected[i].description);
    }
}

TEST(AdapterLister, ANameThatIsNotOfferedIsToldApartByItsKind) {
    test::TempFolder folder;
    FakeClassNet tree(folder.Path());
    const std::string kMac = "52:54:00:12:34:56\n";
    const std::vector<FakeClassNet::interface_stu> interfaces = {
        {"eth0", "1\n", "0x1003\n", "2\n", kMac, "virtio_net"},
        {"down0", "1\n", "0x1002\n", "3\n", "52:54:00:AB:CD:EF\n"},
        {"lo", "772\n", "0x9\n", "1\n", "00:00:00:00:00:00\n", "", true},
        {"loopish", "1\n", "0x1009\n", "4\n", kMac},
        {"tun0", "65534\n", "0x1091\n", "5\n", std::nullopt},
        {"zero0", "1\n", "0x1003\n", "6\n", "00:00:00:00:00:00\n"},
        {"notype", std::nullopt, "0x1003\n", "7\n", kMac},
    };
    for (const auto& item : interfaces) {
        tree.Add(item);
    }
    // Kinds come from the entries alone: loopish by its loopback flag, tun0 by its type, zero0 by
    // its all-zero MAC, and notype by its missing type file. down0 is still Ethernet although it
    // is down.
    const struct {
        const char* name;
        InterfaceKind kind;
    } cases[] = {
        {"eth0", InterfaceKind::Ethernet},
        {"down0", InterfaceKind::Ethernet},  // listed, with its state
        {"lo", InterfaceKind::Loopback},
        {"loopish", InterfaceKind::Loopback},
        {"tun0", InterfaceKind::NotEthernet},
        {"zero0", InterfaceKind::NotEthernet},
        {"notype", InterfaceKind::NotEthernet},
        {"absent0", InterfaceKind::Missing},
        {"", InterfaceKind::Missing},
        // Names no interface can have never reach the file system.
        {"..", InterfaceKind::Missing},
        {"eth0/..", InterfaceKind::Missing},
        {"../net/eth0", InterfaceKind::Missing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyInterfaceIn(tree.ClassNet(), c.name), c.kind) << '"' << c.name << '"';
    }
}

TEST(AdapterLister, MissingFolderGivesAnEmptyList) {
    test::TempFolder folder;
    // A folder that does not exist lists nothing and does not fail.
    EXPECT_THAT(ListLocalAdaptersIn(folder.Path() + "absent"), testing::IsEmpty());
}

}  // namespace
}  // namespace plindar
