/*
 * Asks the kernel for a radio's SSID, signal and transmit rate by building and parsing netlink
 * messages by hand. query_radio drives three exchanges over one socket: it resolves the nl80211
 * family id, then uses that id to ask for the interface and for its stations. Replies are byte
 * spans walked in two layers, messages first and attributes inside them, with nested attributes
 * walked by the same function. The parsers check lengths before they read, and a malformed length
 * ends the walk at that layer, leaving figures already found in place.
 */
#include "network/nl80211_radio.hpp"

#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <vector>

namespace site_assessment {

namespace {

using Bytes = std::span<const unsigned char>;

constexpr std::size_t ATTRIBUTE_HEADER = NLA_HDRLEN;
// Attributes start after the netlink header (16 bytes) and the generic-netlink header (4 bytes),
// so at offset 20.
constexpr std::size_t MESSAGE_PAYLOAD = NLMSG_HDRLEN + GENL_HDRLEN;
constexpr int MOST_RECEIVES = 16;  // one reply is a message or a short dump
constexpr long RECEIVE_TIMEOUT_US = 500'000;
constexpr std::size_t LONGEST_SSID = 32;

// Copies instead of casting, since the bytes may not be aligned for Number. The span must hold at
// least sizeof(Number) bytes; callers check that first.
template <typename Number>
Number read_number(Bytes bytes) {
    Number value{};
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

// Calls visit(type, payload) for each well-formed attribute; stops at a malformed one.
void for_each_attribute(Bytes bytes, const std::function<void(int, Bytes)>& visit) {
    while (bytes.size() >= ATTRIBUTE_HEADER) {
        const auto length = read_number<std::uint16_t>(bytes.first(2));
        // The top bits of the type are flags for nesting and byte order; with them left in, a
        // nested attribute would not equal its constant.
        const auto type = read_number<std::uint16_t>(bytes.subspan(2, 2)) & NLA_TYPE_MASK;
        if (length < ATTRIBUTE_HEADER || length > bytes.size()) {
            return;
        }
        visit(type, bytes.subspan(ATTRIBUTE_HEADER, length - ATTRIBUTE_HEADER));
        // The length counts the header but not the padding: 7 means 3 bytes of payload and a step
        // of 8. The last attribute may come without its padding, so the step is capped at what
        // remains, since subspan past the end is undefined.
        bytes = bytes.subspan(std::min<std::size_t>(NLA_ALIGN(length), bytes.size()));
    }
}

// Calls visit(attributes) for each generic-netlink message of a reply.
void for_each_message(Bytes bytes, const std::function<void(Bytes)>& visit) {
    while (bytes.size() >= NLMSG_HDRLEN) {
        nlmsghdr header{};
        std::memcpy(&header, bytes.data(), sizeof header);
        // The length is checked before it is used for slicing. Error and done messages carry no
        // attributes of interest and end the walk.
        if (header.nlmsg_len < NLMSG_HDRLEN || header.nlmsg_len > bytes.size() ||
            header.nlmsg_type == NLMSG_ERROR || header.nlmsg_type == NLMSG_DONE) {
            return;
        }
        if (header.nlmsg_len >= MESSAGE_PAYLOAD) {
            visit(bytes.subspan(MESSAGE_PAYLOAD, header.nlmsg_len - MESSAGE_PAYLOAD));
        }
        bytes = bytes.subspan(std::min<std::size_t>(NLMSG_ALIGN(header.nlmsg_len), bytes.size()));
    }
}

// Whether the reply to a request has wholly arrived: an error, the end of a
// dump, or one message that is no part of a dump.
bool reply_complete(Bytes bytes) {
    while (bytes.size() >= NLMSG_HDRLEN) {
        nlmsghdr header{};
        std::memcpy(&header, bytes.data(), sizeof header);
        if (header.nlmsg_len < NLMSG_HDRLEN || header.nlmsg_len > bytes.size() ||
            header.nlmsg_type == NLMSG_ERROR || header.nlmsg_type == NLMSG_DONE ||
            (header.nlmsg_flags & NLM_F_MULTI) == 0) {
            return true;
        }
        bytes = bytes.subspan(std::min<std::size_t>(NLMSG_ALIGN(header.nlmsg_len), bytes.size()));
    }
    // Reached when the messages seen are all parts of a dump with no end marker yet, or when there
    // are none; the caller then receives again.
    return false;
}

// Writes header, payload and zero padding up to a multiple of 4. The length field leaves the
// padding out: the 8 bytes of "nl80211" with its NUL give length 12, and 5 bytes would give length
// 9 but take up 12.
void append_attribute(std::vector<unsigned char>& message, std::uint16_t type, const void* data,
                      std::size_t size) {
    const auto length = static_cast<std::uint16_t>(ATTRIBUTE_HEADER + size);
    const std::size_t at = message.size();
    message.resize(at + NLA_ALIGN(length), 0);
    std::memcpy(message.data() + at, &length, 2);
    std::memcpy(message.data() + at + 2, &type, 2);
    std::memcpy(message.data() + at + ATTRIBUTE_HEADER, data, size);
}

// Lays down both headers with the message length still zero, because attributes are yet to be
// appended; seal fills it in.
std::vector<unsigned char> request(std::uint16_t family, std::uint8_t command, bool dump,
                                   std::uint32_t sequence) {
    std::vector<unsigned char> message(MESSAGE_PAYLOAD, 0);
    nlmsghdr header{};
    header.nlmsg_type = family;
    header.nlmsg_flags = NLM_F_REQUEST | (dump ? NLM_F_DUMP : 0);
    header.nlmsg_seq = sequence;
    std::memcpy(message.data(), &header, sizeof header);
    const genlmsghdr generic{command, 1, 0};
    std::memcpy(message.data() + NLMSG_HDRLEN, &generic, sizeof generic);
    return message;
}

// Writes the total into nlmsg_len, the first field of the header. It must run after the last
// append_attribute, or the kernel would see a message shorter than its contents.
void seal(std::vector<unsigned char>& message) {
    const auto length = static_cast<std::uint32_t>(message.size());
    std::memcpy(message.data(), &length, sizeof length);
}

// Owns the descriptor, so copying is deleted to keep it from being closed twice. A failed open
// leaves fd_ negative, and exchange then returns an empty reply.
class NetlinkSocket {
  public:
    NetlinkSocket() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC)) {
        if (fd_ >= 0) {
            const timeval timeout{0, RECEIVE_TIMEOUT_US};
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        }
    }
    ~NetlinkSocket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;

    // The reply's bytes; empty when the kernel did not answer in time.
    std::vector<unsigned char> exchange(std::vector<unsigned char> message) {
        std::vector<unsigned char> reply;
        seal(message);
        if (fd_ < 0 || ::send(fd_, message.data(), message.size(), 0) < 0) {
            return reply;
        }
        std::vector<unsigned char> buffer(32 * 1024);
        for (int attempt = 0; attempt < MOST_RECEIVES; ++attempt) {
            const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
            // A timeout or an error ends the loop, and what arrived before it is still returned.
            // One receive waits at most half a second, so 16 of them stay within 8 seconds.
            if (got <= 0) {
                break;
            }
            reply.insert(reply.end(), buffer.begin(), buffer.begin() + got);
            // The newest datagram alone is tested, which is enough because netlink messages are
            // not split across datagrams.
            if (reply_complete(Bytes(buffer.data(), static_cast<std::size_t>(got)))) {
                break;
            }
        }
        return reply;
    }

  private:
    int fd_;
};

}  // namespace

std::optional<std::uint16_t> nl80211_family_id(Bytes reply) {
    std::optional<std::uint16_t> id;
    for_each_message(reply, [&](Bytes attributes) {
        for_each_attribute(attributes, [&](int type, Bytes payload) {
            if (type == CTRL_ATTR_FAMILY_ID && payload.size() >= 2) {
                id = read_number<std::uint16_t>(payload);
            }
        });
    });
    return id;
}

void read_interface_reply(Bytes reply, RadioFigures& figures) {
    for_each_message(reply, [&](Bytes attributes) {
        for_each_attribute(attributes, [&](int type, Bytes payload) {
            // An SSID is raw bytes, possibly with NULs or no valid text, so it is copied by
            // length. An empty one, as a hidden network may give, is left out.
            if (type == NL80211_ATTR_SSID && !payload.empty() && payload.size() <= LONGEST_SSID) {
                figures.ssid = std::string(payload.begin(), payload.end());
            }
        });
    });
}

void read_station_reply(Bytes reply, RadioFigures& figures) {
    const auto read_rate = [&](int type, Bytes payload) {
        // In units of 100 kbit/s; the 32-bit figure where the 16-bit one overflows.
        if (type == NL80211_RATE_INFO_BITRATE32 && payload.size() >= 4) {
            figures.link_mbps = read_number<std::uint32_t>(payload) / 10.0;
        } else if (type == NL80211_RATE_INFO_BITRATE && payload.size() >= 2 && !figures.link_mbps) {
            figures.link_mbps = read_number<std::uint16_t>(payload) / 10.0;
        }
    };
    const auto read_station = [&](int type, Bytes payload) {
        if (type == NL80211_STA_INFO_SIGNAL && !payload.empty()) {
            // The level is a signed byte in dBm: 0xC8, or 200 unsigned, is -56.
            figures.signal_dbm = static_cast<std::int8_t>(payload[0]);
        } else if (type == NL80211_STA_INFO_TX_BITRATE) {
            for_each_attribute(payload, read_rate);
        }
    };
    // A computer's radio has one station, its access point: the first is read.
    bool read = false;
    // The flag is set after the first station attribute, so later ones in the dump cannot
    // overwrite its figures.
    for_each_message(reply, [&](Bytes attributes) {
        for_each_attribute(attributes, [&](int type, Bytes payload) {
            if (type == NL80211_ATTR_STA_INFO && !read) {
                for_each_attribute(payload, read_station);
                read = true;
            }
        });
    });
}

RadioFigures query_radio(unsigned interface_index) {
    RadioFigures figures;
    NetlinkSocket socket;
    std::vector<unsigned char> family_request = request(GENL_ID_CTRL, CTRL_CMD_GETFAMILY, false, 1);
    static constexpr char FAMILY[] = NL80211_GENL_NAME;
    // sizeof counts the terminating NUL, which belongs to a netlink string attribute.
    append_attribute(family_request, CTRL_ATTR_FAMILY_NAME, FAMILY, sizeof FAMILY);
    const std::optional<std::uint16_t> family =
        nl80211_family_id(socket.exchange(std::move(family_request)));
    // The kernel assigns the family id at run time, so without this answer neither request below
    // can be addressed.
    if (!family) {
        return figures;
    }
    const std::uint32_t index = interface_index;
    std::vector<unsigned char> interface_request =
        request(*family, NL80211_CMD_GET_INTERFACE, false, 2);
    append_attribute(interface_request, NL80211_ATTR_IFINDEX, &index, sizeof index);
    read_interface_reply(socket.exchange(std::move(interface_request)), figures);
    // A dump needs no station address, which is not known here; a single GET_STATION would have to
    // name one.
    std::vector<unsigned char> station_request = request(*family, NL80211_CMD_GET_STATION, true, 3);
    append_attribute(station_request, NL80211_ATTR_IFINDEX, &index, sizeof index);
    read_station_reply(socket.exchange(std::move(station_request)), figures);
    return figures;
}

}  // namespace site_assessment
