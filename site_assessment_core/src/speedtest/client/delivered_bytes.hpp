#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <map>

#include "speedtest/client/loss_figure.hpp"
#include "speedtest/client/loss_tally.hpp"

namespace site_assessment {

// Upload bytes that reached the peer, over every connection of the handles it
// watches. Bytes merely handed to a socket run ahead of the link by what its
// send buffer holds: several per cent of the window at a few Mbit/s. Where the
// system tells (Linux, Windows 10 1703 and later) the count is what TCP saw
// acknowledged (payload plus a little TLS framing; on Linux selective
// acknowledgements included, so a loss does not hold the count back for a
// round trip); elsewhere, Wine among
// them, it falls back to the bytes handed over. The same readings count
// what the connections sent again. Must outlive the handles and their multi
// handle, which close connections through it.
class DeliveredBytes {
  public:
    void watch(CURL* handle);
    // The running total; handed_over is what libcurl has taken from us.
    std::uint64_t update(std::uint64_t handed_over);
    // What the connections sent and sent again, as of the last update; it
    // counted nothing where the system does not tell.
    const LossTally& retransmissions() const { return retransmissions_; }
    const char* retransmission_method() const { return method_; }

  private:
    static int on_socket_open(void* self, curl_socket_t socket, curlsocktype purpose);
    static int on_socket_close(void* self, curl_socket_t socket);
    void count(curl_socket_t socket, std::uint64_t& last_acked);

    std::map<curl_socket_t, std::uint64_t> last_acked_by_socket_;
    std::uint64_t total_ = 0;
    bool counts_acknowledgements_ = false;  // once a socket told, totals are acknowledged bytes
    LossTally retransmissions_;
    const char* method_ = RETRANSMITTED_BYTES;
};

}  // namespace site_assessment
