/*
 * Gathers what the kernel's text files under a given root say about network interfaces. The
 * default-route half parses the two route tables and keeps the lowest metric per family. The
 * interface half collects raw facts from sysfs, hands them to classify_linux_interface, and looks
 * up a signal level once the answer is Wi-Fi. Paths are built from the root, so a directory tree
 * laid out like /proc and /sys works as well as the live system. A file that cannot be read leaves
 * its field unset and does not stop the rest.
 */
#include "network/linux_link_reader.hpp"

#include <net/route.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "network/link_classification.hpp"

namespace site_assessment {

namespace {

// The error_code overload keeps a missing path from throwing. Streaming an empty file inserts
// nothing and sets the fail bit, so an empty file gives nullopt too, as an unreadable one does.
std::optional<std::string> read_text(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream file(path);
    std::ostringstream text;
    if (!(text << file.rdbuf())) {
        return std::nullopt;
    }
    return text.str();
}

// Without a newline, find gives npos and substr returns the whole text.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// Digits are read up to the first character that is none, so trailing text is ignored; no digits
// at all or an overflow gives nullopt. from_chars does not accept a "0x" prefix, hence the skip:
// "0x1001" in base 16 is read from "1001" and gives 4097.
std::optional<unsigned long> number(const std::string& text, int base) {
    const std::string line = first_line(text);
    const char* begin = line.c_str();
    if (base == 16 && line.starts_with("0x")) {
        begin += 2;
    }
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(begin, line.c_str() + line.size(), value, base);
    if (error != std::errc{} || end == begin) {
        return std::nullopt;
    }
    return value;
}

std::string uevent_value(const std::string& uevent, std::string_view key) {
    std::istringstream lines(uevent);
    std::string line;
    while (std::getline(lines, line)) {
        // The '=' must follow the key directly, so a longer key that merely begins with this one
        // does not match.
        if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == '=') {
            return line.substr(key.size() + 1);
        }
    }
    return {};
}

// An interface name from the kernel is one path component; anything else is not looked up.
bool is_interface_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The comparison is strict, so among routes of equal metric the one listed first stays.
void keep_lowest(std::optional<std::pair<unsigned long, std::string>>& best, unsigned long metric,
                 const std::string& interface_name) {
    if (!best || metric < best->first) {
        best.emplace(metric, interface_name);
    }
}

// "Iface Destination Gateway Flags RefCnt Use Metric Mask ...", hexadecimal.
std::optional<std::string> ipv4_default(const std::filesystem::path& root) {
    std::ifstream table(root / "proc/net/route");
    std::string line;
    std::getline(table, line);  // the header
    std::optional<std::pair<unsigned long, std::string>> best;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refcnt, use, metric, mask;
        fields >> iface >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask;
        if (destination == "00000000" && mask == "00000000" &&
            (std::strtoul(flags.c_str(), nullptr, 16) & RTF_UP) != 0) {
            keep_lowest(best, std::strtoul(metric.c_str(), nullptr, 10), iface);
        }
    }
    return best ? std::optional(best->second) : std::nullopt;
}

// "destination prefix source prefix next-hop metric refcnt use flags iface".
std::optional<std::string> ipv6_default(const std::filesystem::path& root) {
    std::ifstream table(root / "proc/net/ipv6_route");
    std::string destination, prefix, source, source_prefix, next_hop, metric, refcnt, use, flags,
        iface;
    std::optional<std::pair<unsigned long, std::string>> best;
    // Rows are read field by field, not by line, so the loop ends at the first row that lacks a
    // field.
    while (table >> destination >> prefix >> source >> source_prefix >> next_hop >> metric >>
           refcnt >> use >> flags >> iface) {
        const unsigned long bits = std::strtoul(flags.c_str(), nullptr, 16);
        // The default is ::/0, written as 32 zeros and prefix 00. Reject routes are passed over
        // because they refuse traffic, whatever their metric.
        if (destination == std::string(32, '0') && prefix == "00" && (bits & RTF_UP) != 0 &&
            (bits & RTF_REJECT) == 0 && iface != "lo") {
            // Unlike the IPv4 table, this one writes the metric in hexadecimal: 00000400 is 1024.
            keep_lowest(best, std::strtoul(metric.c_str(), nullptr, 16), iface);
        }
    }
    return best ? std::optional(best->second) : std::nullopt;
}

}  // namespace

std::vector<DefaultRoute> read_default_routes(const std::filesystem::path& root) {
    std::vector<DefaultRoute> routes;
    if (auto name = ipv4_default(root)) {
        routes.push_back({AddressFamily::ipv4, std::move(*name)});
    }
    if (auto name = ipv6_default(root)) {
        routes.push_back({AddressFamily::ipv6, std::move(*name)});
    }
    return routes;
}

std::optional<int> wireless_signal_dbm(std::string_view proc_net_wireless,
                                       std::string_view interface_name) {
    std::istringstream lines{std::string(proc_net_wireless)};
    std::string line;
    while (std::getline(lines, line)) {
        // " wlan0: 0000   70.  -40.  -256 ..."
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        const std::size_t start = line.find_first_not_of(' ');
        // For " wlan0:" start is 1 and colon is 6, so the five characters "wlan0" are compared.
        // The whole name must match, which keeps wlan1 from matching wlan10.
        if (std::string_view(line).substr(start, colon - start) != interface_name) {
            continue;
        }
        std::istringstream fields(line.substr(colon + 1));
        std::string status, quality, level;
        if (!(fields >> status >> quality >> level)) {
            return std::nullopt;
        }
        // Drivers that report in dBm give a negative level; others give a scale of their own.
        const long value = std::strtol(level.c_str(), nullptr, 10);
        // strtol stops at the dot, so "-40." gives -40. Zero, positive levels and those of -256 or
        // below count as absent.
        return value < 0 && value > -256 ? std::optional(static_cast<int>(value)) : std::nullopt;
    }
    return std::nullopt;
}

NetworkLink read_linux_link(const std::filesystem::path& root, const std::string& interface_name) {
    NetworkLink link{interface_name};
    // The name becomes part of a path, so a name that could lead out of sys/class/net is returned
    // with nothing but itself filled in.
    if (!is_interface_name(interface_name)) {
        return link;
    }
    const std::filesystem::path device = root / "sys/class/net" / interface_name;
    LinuxInterfaceFacts facts;
    if (const auto type = read_text(device / "type")) {
        if (const auto value = number(*type, 10)) {
            facts.type = static_cast<int>(*value);
        }
    }
    if (const auto flags = read_text(device / "tun_flags")) {
        facts.tun_flags = number(*flags, 16);
    }
    std::error_code error;
    facts.wireless = std::filesystem::exists(device / "wireless", error) ||
                     std::filesystem::exists(device / "phy80211", error);
    if (const auto uevent = read_text(device / "uevent")) {
        facts.devtype = uevent_value(*uevent, "DEVTYPE");
    }
    // The driver is the last component of the link's target. read_symlink sets the error code
    // afresh, so the test below does not see a failure left by the exists calls above.
    const std::filesystem::path driver =
        std::filesystem::read_symlink(device / "device/driver", error);
    if (!error) {
        facts.driver = driver.filename().string();
    }
    LinkClass found = classify_linux_interface(facts);
    link.kind = found.kind;
    link.tunnel = std::move(found.tunnel);
    link.driver = facts.driver;
    // This needs the kind settled above; other interfaces keep an empty signal.
    if (link.kind == LinkKind::wifi) {
        if (const auto wireless = read_text(root / "proc/net/wireless")) {
            link.signal_dbm = wireless_signal_dbm(*wireless, interface_name);
        }
    }
    return link;
}

}  // namespace site_assessment
