// Adapter listing from sysfs. Every attribute is read as untrusted text: bounded
// reads, strict number parsing, and names checked before they become paths.
#include "protocol/adapter_lister.h"

#include <fcntl.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "protocol/mac_text.h"
#include "records/fixed_text.h"

namespace plindar {

namespace {

namespace fs = std::filesystem;

constexpr const char* kClassNetFolder = "/sys/class/net";
// Longer than any genuine value of the attributes read here.
constexpr size_t kMaxAttributeBytes = 256;
constexpr size_t kMaxInterfaceName = IFNAMSIZ - 1;
constexpr size_t kMaxDriverName = 64;
// Decimal and hexadecimal digits that still fit the integers parsed into.
constexpr size_t kMaxDecimalDigits = 9;
constexpr size_t kMaxHexDigits = 8;
constexpr std::string_view kVirtualDevicesPart = "/devices/virtual/";

// The attribute's text without trailing white space; nothing when it is missing,
// not a plain file, or larger than any real value.
std::optional<std::string> ReadAttribute(const fs::path& file) {
    // O_NONBLOCK keeps open from waiting on something like a FIFO in the tree. The fstat check
    // below then refuses anything that is not a regular file.
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    // One byte more than the limit fits in the buffer. A file of 257 or more bytes fills it, ends
    // the loop without reaching end of file, and is refused by the total > kMaxAttributeBytes
    // check.
    char bytes[kMaxAttributeBytes + 1];
    size_t total = 0;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    while (ok && total < sizeof(bytes)) {
        const ssize_t got = read(fd, bytes + total, sizeof(bytes) - total);
        // EINTR is retried. Any other read error sets ok to false, and a zero-byte read is end of
        // file.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        total += static_cast<size_t>(got);
    }
    close(fd);
    if (!ok || total > kMaxAttributeBytes) {
        return std::nullopt;
    }
    std::string text(bytes, total);
    // Only trailing newline, space and tab are trimmed, so "0x1003\n" becomes "0x1003". Leading
    // white space stays, and the number parsers then refuse the text.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) {
        text.pop_back();
    }
    return text;
}

std::optional<unsigned long> ParseDecimal(const std::string& text) {
    // At most nine digits keep the value at or below 999,999,999, which fits even a 32-bit
    // unsigned long, so the multiply cannot overflow. Signs, spaces and empty text are refused.
    if (text.empty() || text.size() > kMaxDecimalDigits) {
        return std::nullopt;
    }
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return value;
}

// sysfs writes interface flags as "0x1003".
std::optional<unsigned long> ParseHex(const std::string& text) {
    // The text must be "0x" or "0X" followed by one to eight hex digits in either case. Eight
    // digits top out at 0xFFFFFFFF, which a 32-bit unsigned long still holds. Example: "0x1003"
    // gives 1*4096 + 3 = 4099.
    if (text.size() < 3 || text.size() > 2 + kMaxHexDigits || text[0] != '0' ||
        (text[1] != 'x' && text[1] != 'X')) {
        return std::nullopt;
    }
    unsigned long value = 0;
    for (size_t i = 2; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = value * 16 + static_cast<unsigned long>(digit);
    }
    return value;
}

std::optional<unsigned long> ReadNumber(const fs::path& file, bool hex) {
    const std::optional<std::string> text = ReadAttribute(file);
    if (!text) {
        return std::nullopt;
    }
    return hex ? ParseHex(*text) : ParseDecimal(*text);
}

// The kernel's own rule for interface names, plus the length it allows.
bool IsInterfaceName(const std::string& name) {
    // Refusing "/", "." and ".." keeps a name from leaving the folder once it is joined into a
    // path. The length limit of IFNAMSIZ - 1 leaves room for the terminating NUL.
    if (name.empty() || name.size() > kMaxInterfaceName || name == "." || name == "..") {
        return false;
    }
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == ':' || byte <= ' ' || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

bool IsDriverName(const std::string& name) {
    if (name.empty() || name.size() > kMaxDriverName) {
        return false;
    }
    // Only letters, digits and "_-.+" pass, so the text placed inside the description's brackets
    // carries no brackets, slashes or control bytes.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.' || c == '+';
    });
}

// "eth0 [virtio_net]" for a bound device, "br0 [virtual]" for a software one.
std::string DescribeInterface(const fs::path& interface_folder, const std::string& name) {
    std::error_code error;
    // The driver link's last component is the driver name. A missing link or an implausible name
    // falls through to the virtual-device check instead of failing.
    const fs::path driver = fs::read_symlink(interface_folder / "device" / "driver", error);
    if (!error) {
        const std::string driver_name = driver.filename().string();
        if (IsDriverName(driver_name)) {
            return name + " [" + driver_name + "]";
        }
    }
    const fs::path location = fs::canonical(interface_folder, error);
    // A canonical path containing /devices/virtual/ marks a software interface. When neither check
    // succeeds, the bare name is the description.
    if (!error && location.string().find(kVirtualDevicesPart) != std::string::npos) {
        return name + " [virtual]";
    }
    return name;
}

bool IsLoopback(const std::optional<unsigned long>& type,
                const std::optional<unsigned long>& flags) {
    return (type && *type == ARPHRD_LOOPBACK) || (flags && (*flags & IFF_LOOPBACK) != 0);
}

std::optional<local_adapter_node> ReadAdapter(const fs::path& interface_folder,
                                              const std::string& name) {
    const std::optional<unsigned long> type = ReadNumber(interface_folder / "type", false);
    const std::optional<unsigned long> flags = ReadNumber(interface_folder / "flags", true);
    // The type must be ARPHRD_ETHER and the flags must be readable. An interface whose flags carry
    // IFF_LOOPBACK is refused even when its type is Ethernet.
    if (!type || *type != ARPHRD_ETHER || !flags || IsLoopback(type, flags)) {
        return std::nullopt;
    }
    const std::optional<std::string> address = ReadAttribute(interface_folder / "address");
    mac_address mac{};
    // A missing or unparsable address and an all-zero MAC both drop the interface, so every
    // returned node has a non-zero MAC.
    if (!address || !ParseMacText(*address, &mac) ||
        std::all_of(mac.begin(), mac.end(), [](uint8_t byte) { return byte == 0; })) {
        return std::nullopt;
    }
    local_adapter_node node{};
    // The state follows IFF_UP alone. A down interface is still returned, with state 0, for the
    // caller to judge.
    node.state = (*flags & IFF_UP) != 0 ? kAdapterStateUp : 0;
    std::memcpy(node.info.hardware_address, mac.data(), mac.size());
    WriteFixedText(node.info.description, DescribeInterface(interface_folder, name));
    WriteFixedText(node.info.adapter_name, name);
    return node;
}

}  // namespace

std::vector<local_adapter_node> ListLocalAdaptersIn(const std::string& class_net_folder) {
    std::vector<std::pair<unsigned long, local_adapter_node>> found;
    // Interface indexes are unique on a real system; the name only settles ties in
    // a copied or damaged tree so the order never depends on directory order.
    std::error_code error;
    fs::directory_iterator entry(class_net_folder, error);
    // increment(error) sets error instead of throwing, and the loop then stops, keeping the
    // adapters found so far. A folder that cannot be opened yields an empty list.
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!IsInterfaceName(name)) {
            continue;
        }
        const fs::path folder = entry->path();
        // Entries without a readable decimal ifindex are skipped, since the index is the sort key.
        const std::optional<unsigned long> index = ReadNumber(folder / "ifindex", false);
        if (!index) {
            continue;
        }
        if (std::optional<local_adapter_node> node = ReadAdapter(folder, name)) {
            found.emplace_back(*index, *node);
        }
    }
    // Example: entries with index 3 "eth1" and index 2 "eth0" sort as eth0 then eth1. Two entries
    // that both have index 2 are ordered by strcmp of their names.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) {
            return a.first < b.first;
        }
        return std::strcmp(a.second.info.adapter_name, b.second.info.adapter_name) < 0;
    });
    std::vector<local_adapter_node> adapters;
    adapters.reserve(found.size());
    for (const auto& item : found) {
        adapters.push_back(item.second);
    }
    return adapters;
}

std::vector<local_adapter_node> ListLocalAdapters() {
    return ListLocalAdaptersIn(kClassNetFolder);
}

InterfaceKind ClassifyInterfaceIn(const std::string& class_net_folder, const std::string& name) {
    // The name becomes part of a path: one the kernel could not have given an
    // interface names none.
    if (!IsInterfaceName(name)) {
        return InterfaceKind::Missing;
    }
    const fs::path folder = fs::path(class_net_folder) / name;
    std::error_code error;
    // fs::is_directory follows symbolic links, so an entry that links to a device folder counts.
    // An error is treated as Missing.
    if (!fs::is_directory(folder, error)) {
        return InterfaceKind::Missing;
    }
    // An interface that passes ReadAdapter is Ethernet whether it is up or down. Unlike the
    // listing, this path does not require a readable ifindex.
    if (ReadAdapter(folder, name)) {
        return InterfaceKind::Ethernet;
    }
    const std::optional<unsigned long> type = ReadNumber(folder / "type", false);
    const std::optional<unsigned long> flags = ReadNumber(folder / "flags", true);
    // Any other existing interface is Loopback when its type or flags say so. Otherwise it is
    // NotEthernet, which includes interfaces whose attributes cannot be read.
    return IsLoopback(type, flags) ? InterfaceKind::Loopback : InterfaceKind::NotEthernet;
}

InterfaceKind ClassifyInterface(const std::string& name) {
    return ClassifyInterfaceIn(kClassNetFolder, name);
}

}  // namespace plindar
