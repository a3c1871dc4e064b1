#pragma once

#include <curl/curl.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace site_assessment {

inline constexpr const char* SPEEDTEST_USER_AGENT = "SiteAssessmentTool/0.1 (speed test)";
// No directory or config we read is anywhere near this large.
inline constexpr std::size_t DIRECTORY_BODY_CAP = 4 * 1024 * 1024;
inline constexpr std::size_t SMALL_REPLY_CAP = 1024;

struct MultiDeleter {
    void operator()(CURLM* multi) const noexcept { curl_multi_cleanup(multi); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

// Body bytes moved each way by every request that counts into it, whatever
// became of the request: what the traffic cost.
struct DataTally {
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> sent{0};
};

// What every request shares: trust, identity, time-outs and the run's stop.
struct HttpsSettings {
    std::string extra_ca_file;
    std::chrono::milliseconds connect_timeout;
    std::chrono::milliseconds stall_timeout;
    long ip_resolve = CURL_IPRESOLVE_WHATEVER;  // or only IPv4 or IPv6 addresses
    // Asked to stop, every wait and every start throws AssessmentStopped.
    std::stop_token stop{};
    DataTally* tally = nullptr;  // may be null; outlives the requests
    // Never through a proxy, even one the environment names.
    bool direct = false;
    // Where requests run, if not in a multi handle of their own: libcurl
    // keeps the parsed CA store in the multi handle, so every request of a
    // run made there parses it once. Latency probes under load run in their
    // own, so that no transfer connection carries a probe. Both outlive the requests.
    CURLM* multi = nullptr;
    CURLM* probe_multi = nullptr;
};

// One HTTPS request handle with its error text, headers and a capped reply
// body. Callbacks point into it, so it stays where it was made.
class HttpsRequest {
  public:
    // body_cap == DISCARD_BODY counts the reply without keeping it.
    static constexpr std::size_t DISCARD_BODY = 0;

    HttpsRequest(const HttpsSettings& settings, std::size_t body_cap,
                 const std::vector<std::string>& extra_headers = {});
    ~HttpsRequest();
    HttpsRequest(const HttpsRequest&) = delete;
    HttpsRequest& operator=(const HttpsRequest&) = delete;

    CURL* handle() const { return handle_; }
    // Sets the URL and clears what the previous request left.
    void prepare(const std::string& url);
    // Starts the prepared request among the multi handle's transfers, which
    // must outlive it; throws SpeedtestError when libcurl refuses, and
    // AssessmentStopped once the settings' stop was asked for.
    void start_in(CURLM* multi);
    // Runs the prepared request alone to its end. Its connection is kept for
    // the next request made this way; a stop throws AssessmentStopped.
    CURLcode perform();
    // Takes it out of its multi handle again, done or not; a no-op when it is
    // in none. The destructor does this before it frees the handle.
    void leave_multi() noexcept;
    // Why the finished request failed, empty when it answered 2xx in full.
    std::string failure(CURLcode result) const;
    // The same in a few words that name the host ("could not resolve
    // www.speedtest.net"), for a sentence about several failures.
    std::string failure_summary(CURLcode result) const;
    // What stopped it where findings can name it: a word of
    // speedtest_failure_cause, or empty.
    std::string failure_cause(CURLcode result) const;
    const std::string& body() const { return body_; }
    // Body bytes of 2xx replies received over every request made with this handle.
    std::uint64_t bytes_received() const { return bytes_received_; }
    // A request body's bytes were handed to the HTTPS library.
    void count_sent(std::uint64_t bytes) const;

  private:
    void apply_settings(const HttpsSettings& settings);
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);

    CURL* handle_;
    std::string url_;
    std::stop_token stop_;
    CURLM* shared_multi_;     // for perform(), if the settings name one
    MultiHandle own_multi_;   // for perform() otherwise; freed after the handle
    CURLM* multi_ = nullptr;  // the multi handle it is in, if any
    curl_slist* headers_ = nullptr;
    std::array<char, CURL_ERROR_SIZE> error_{};
    std::size_t body_cap_;
    std::string body_;
    bool overflowed_ = false;
    std::uint64_t bytes_received_ = 0;
    DataTally* tally_;
};

// Starts libcurl once per process; throws SpeedtestError if it cannot.
void start_https_library();
MultiHandle make_multi_handle();
// `shared` where there is one, else a multi handle made into `own`.
CURLM* shared_or_own_multi(CURLM* shared, MultiHandle& own);

// curl_easy_setopt that fails closed: a setting libcurl refuses throws
// SpeedtestError naming it, so no request runs without it.
template <typename Value>
void set_option(CURL* handle, CURLoption option, Value value);

// Moves the multi handle's transfers on, and waits at most `timeout` for one
// of them (or one of the extra sockets) to have something to do; both throw
// SpeedtestError when libcurl fails. A stop wakes the wait at once and
// throws AssessmentStopped.
void perform_transfers(CURLM* multi);
void wait_for_transfers(CURLM* multi, std::chrono::milliseconds timeout,
                        const std::stop_token& stop, std::vector<curl_waitfd> extra_sockets = {});

// What the handle's CURLOPT_PRIVATE was set to; throws SpeedtestError when
// libcurl cannot say.
template <typename Owner>
Owner& private_owner(CURL* handle);

// The status of the request's last reply; 0 before one arrived.
long response_status(CURL* handle);
bool is_success_status(long status);

// The host name of an absolute URL, or the URL itself if it has none.
std::string url_host(const std::string& url);

// GETs a document with a total time limit; throws SpeedtestError naming the URL.
std::string fetch_document(const HttpsSettings& settings, const std::string& url,
                           std::chrono::milliseconds total_timeout);

[[noreturn]] void throw_refused_option(CURLoption option, CURLcode result);
void* private_pointer(CURL* handle);

template <typename Value>
void set_option(CURL* handle, CURLoption option, Value value) {
    const CURLcode result = curl_easy_setopt(handle, option, value);
    if (result != CURLE_OK) {
        throw_refused_option(option, result);
    }
}

template <typename Owner>
Owner& private_owner(CURL* handle) {
    return *static_cast<Owner*>(private_pointer(handle));
}

}  // namespace site_assessment
