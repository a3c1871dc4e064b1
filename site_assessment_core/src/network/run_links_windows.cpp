/*
 * Finds the adapters that a run's traffic leaves by and describes them, using one list of adapters
 * that are up. Default routes come first, chosen per family by gateway and metric, followed by the
 * adapter Windows picks toward each gateway address. Either way link_of turns the adapter into a
 * link: it classifies it by type and description and, for Wi-Fi, asks the Native Wi-Fi API about
 * the radio with the same GUID. Steps that fail leave out a figure or an entry and do not stop the
 * run.
 */
#include <winsock2.h>
// After winsock2.h, which must come first.
#include <iphlpapi.h>
#include <wlanapi.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

#include "network/link_classification.hpp"
#include "platform/sockets.hpp"
#include "platform/up_adapters_windows.hpp"
#include "site_assessment_core/network_link.hpp"
#include "site_assessment_core/windows_text.hpp"

namespace site_assessment {

namespace {

AddressFamily family_of(int family) {
    return family == AF_INET ? AddressFamily::ipv4 : AddressFamily::ipv6;
}

std::string numeric_text(const SOCKET_ADDRESS& address) {
    std::array<char, NI_MAXHOST> text{};
    // NI_NUMERICHOST writes the address itself and keeps getnameinfo from asking DNS for a name.
    if (getnameinfo(address.lpSockaddr, address.iSockaddrLength, text.data(),
                    static_cast<DWORD>(text.size()), nullptr, 0, NI_NUMERICHOST) != 0) {
        return {};
    }
    return text.data();
}

// Takes the first unicast address of the family in the adapter's own order; empty if it has none.
std::string first_address(const IP_ADAPTER_ADDRESSES& adapter, int family) {
    for (auto* unicast = adapter.FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next) {
        if (unicast->Address.lpSockaddr->sa_family == family) {
            return numeric_text(unicast->Address);
        }
    }
    return {};
}

// "{XXXXXXXX-XXXX-...}", as GetAdaptersAddresses names an adapter.
std::string guid_text(const GUID& guid) {
    // 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters, plus the terminating NUL.
    std::array<char, 39> text{};
    std::snprintf(text.data(), text.size(),
                  "{%08lX-%04hX-%04hX-%02hhX%02hhX-%02hhX%02hhX%02hhX%02hhX%02hhX%02hhX}",
                  guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                  guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text.data();
}

// The Native Wi-Fi API's figures of the connection on the adapter named NAME.
void add_wifi_figures(NetworkLink& link, const std::string& adapter_name) {
    DWORD version = 0;
    HANDLE client = nullptr;
    if (WlanOpenHandle(2, nullptr, &version, &client) != ERROR_SUCCESS) {
        return;
    }
    PWLAN_INTERFACE_INFO_LIST interfaces = nullptr;
    if (WlanEnumInterfaces(client, nullptr, &interfaces) == ERROR_SUCCESS) {
        for (DWORD i = 0; i < interfaces->dwNumberOfItems; ++i) {
            const WLAN_INTERFACE_INFO& radio = interfaces->InterfaceInfo[i];
            // The digits here are upper case, so the comparison ignores case rather than rely on
            // the adapter name using the same. A radio that is not connected has no current
            // connection to query and is passed over.
            if (_stricmp(guid_text(radio.InterfaceGuid).c_str(), adapter_name.c_str()) != 0 ||
                radio.isState != wlan_interface_state_connected) {
                continue;
            }
            DWORD size = 0;
            PWLAN_CONNECTION_ATTRIBUTES connection = nullptr;
            if (WlanQueryInterface(
                    client, &radio.InterfaceGuid, wlan_intf_opcode_current_connection, nullptr,
                    &size, reinterpret_cast<PVOID*>(&connection), nullptr) == ERROR_SUCCESS &&
                size >= sizeof *connection) {
                const WLAN_ASSOCIATION_ATTRIBUTES& association =
                    connection->wlanAssociationAttributes;
                const DOT11_SSID& ssid = association.dot11Ssid;
                // ucSSID has no terminating NUL, so its length is passed along, capped at the
                // array's 32 bytes.
                add_windows_wifi_figures(
                    link,
                    std::string_view(reinterpret_cast<const char*>(ssid.ucSSID),
                                     std::min<ULONG>(ssid.uSSIDLength, DOT11_SSID_MAX_LENGTH)),
                    association.wlanSignalQuality, association.ulTxRate);
            }
            // Stands outside the success branch so that a buffer too small to use is freed as
            // well.
            if (connection != nullptr) {
                WlanFreeMemory(connection);
            }
        }
        WlanFreeMemory(interfaces);
    }
    // Runs whether or not the enumeration succeeded; every path after a successful open ends here.
    WlanCloseHandle(client, nullptr);
}

// The friendly name becomes the link's name. AdapterName, a different string, holds the GUID that
// ties the adapter to its radio. The description is used twice, for classification and as the
// link's fourth field.
NetworkLink link_of(const IP_ADAPTER_ADDRESSES& adapter) {
    const std::string description =
        adapter.Description != nullptr ? utf8_from_wide(adapter.Description) : std::string();
    const std::string name =
        adapter.FriendlyName != nullptr ? utf8_from_wide(adapter.FriendlyName) : std::string();
    LinkClass found = classify_windows_adapter(adapter.IfType, description);
    NetworkLink link{name, found.kind, std::move(found.tunnel), description};
    if (link.kind == LinkKind::wifi && adapter.AdapterName != nullptr) {
        add_wifi_figures(link, adapter.AdapterName);
    }
    return link;
}

std::optional<sockaddr_storage> numeric_address(const std::string& text) {
    addrinfo hints{};
    // Accepts numeric addresses only, so a host name fails at once instead of causing a DNS
    // lookup.
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0) {
        return std::nullopt;
    }
    sockaddr_storage address{};
    // Copied out before the list is freed, with the length capped at the size of the storage.
    std::memcpy(&address, found->ai_addr, std::min<size_t>(found->ai_addrlen, sizeof address));
    freeaddrinfo(found);
    return address;
}

}  // namespace

// Windows' default route of a family leaves by the adapter with a gateway of
// that family and the lowest metric; GetBestInterfaceEx picks the adapter
// toward one address as the probes' sockets would.
std::vector<RunLink> read_run_links(const std::vector<std::string>& gateway_addresses) {
    start_sockets();  // getnameinfo needs Winsock
    // Gateways are not listed unless asked for, and without them no adapter would qualify as a
    // default route below.
    const UpAdapters adapters(
        AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_INCLUDE_GATEWAYS);
    std::vector<RunLink> links;
    for (const int family : {AF_INET, AF_INET6}) {
        const IP_ADAPTER_ADDRESSES* best = nullptr;
        for (const IP_ADAPTER_ADDRESSES* adapter : adapters.list()) {
            bool has_gateway = false;
            for (auto* gateway = adapter->FirstGatewayAddress; gateway != nullptr;
                 gateway = gateway->Next) {
                has_gateway = has_gateway || gateway->Address.lpSockaddr->sa_family == family;
            }
            const auto metric = [family](const IP_ADAPTER_ADDRESSES* a) {
                // An adapter has a metric for each family, and the two can differ.
                return family == AF_INET ? a->Ipv4Metric : a->Ipv6Metric;
            };
            // With metrics 35 and 25 the second adapter wins; on a tie the earlier one stays,
            // since the comparison is strict. A family for which no adapter has a gateway adds no
            // link.
            if (has_gateway && (best == nullptr || metric(adapter) < metric(best))) {
                best = adapter;
            }
        }
        if (best != nullptr) {
            links.push_back({family_of(family), "", first_address(*best, family), link_of(*best)});
        }
    }
    for (const std::string& text : gateway_addresses) {
        std::optional<sockaddr_storage> address = numeric_address(text);
        DWORD index = 0;
        // Text that is no address, or an address without a route, is skipped without an entry.
        if (!address ||
            GetBestInterfaceEx(reinterpret_cast<sockaddr*>(&*address), &index) != NO_ERROR) {
            continue;
        }
        const int family = address->ss_family;
        for (const IP_ADAPTER_ADDRESSES* adapter : adapters.list()) {
            // IPv4 and IPv6 indexes are separate fields, and either can be 0 where that family is
            // not in use, so the one for the address's family is compared. If no listed adapter
            // has the index, nothing is added.
            if ((family == AF_INET ? adapter->IfIndex : adapter->Ipv6IfIndex) == index) {
                links.push_back(
                    {family_of(family), text, first_address(*adapter, family), link_of(*adapter)});
                break;
            }
        }
    }
    return links;
}

}  // namespace site_assessment
