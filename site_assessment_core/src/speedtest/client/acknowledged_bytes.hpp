#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <optional>

namespace site_assessment {

// How many bytes sent on this TCP socket the peer has acknowledged so far,
// those it acknowledged selectively (SACK) included where the system tells;
// nothing where the system does not tell (Linux: TCP_INFO; Windows:
// SIO_TCP_INFO, which Windows 10 1703 brought and Wine lacks). The count may
// fall back a little when a partly filled segment is acknowledged in full.
std::optional<std::uint64_t> acknowledged_bytes(curl_socket_t socket);

}  // namespace site_assessment
