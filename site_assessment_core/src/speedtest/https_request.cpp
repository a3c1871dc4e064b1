/*
 * Wraps one libcurl easy handle as an HTTPS request that can be used again and again. The
 * constructor sets the lasting options, prepare sets the URL and clears the previous reply, and
 * after the transfer failure and failure_summary judge the outcome; both need the result code of
 * that same transfer. Only status 200 is a success. The handle holds pointers to the object and
 * its error buffer, so the object must stay at one address while the handle lives.
 */
#include "speedtest/https_request.hpp"

#include <algorithm>

#include "site_assessment_core/speedtest.hpp"
#include "speedtest/units.hpp"

namespace site_assessment {

namespace {

constexpr long MAX_REDIRECTS = 3;

// Rounds up, since libcurl takes this limit in whole seconds and reads 0 as no limit: 1500 ms
// becomes 2, 2000 ms stays 2 and 0 ms becomes 1.
long whole_seconds_at_least_one(std::chrono::milliseconds duration) {
    return std::max<long>(1, static_cast<long>((duration.count() + 999) / 1000));
}

}  // namespace

void start_https_library() {
    // The static makes the global start run once, even when threads arrive together. Its result is
    // kept, so after a failed start each later call throws as well.
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (init != CURLE_OK) {
        throw SpeedtestError(std::string("The HTTPS library could not start: ") +
                             curl_easy_strerror(init));
    }
}

HttpsRequest::HttpsRequest(const HttpsSettings& settings, std::size_t body_cap,
                           const std::vector<std::string>& extra_headers)
    : handle_(nullptr), body_cap_(body_cap) {
    start_https_library();
    handle_ = curl_easy_init();
    if (handle_ == nullptr) {
        throw SpeedtestError("The HTTPS library could not create a request.");
    }
    headers_ = curl_slist_append(nullptr, "Cache-Control: no-cache");
    for (const auto& header : extra_headers) {
        if (headers_ != nullptr) {
            headers_ = curl_slist_append(headers_, header.c_str());
        }
    }
    if (headers_ == nullptr) {
        // The destructor does not run when the constructor throws, so the handle is released by
        // hand.
        curl_easy_cleanup(handle_);
        throw SpeedtestError("The HTTPS library could not create a request.");
    }

    CURL* h = handle_;
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_.data());
    // Set for the first URL and for redirects alike, so a redirect to plain HTTP fails instead of
    // being followed.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.extra_ca_file.empty()) {
        // The system's CA directory stays in use beside this file.
        curl_easy_setopt(h, CURLOPT_CAINFO, settings.extra_ca_file.c_str());
    }
    // One transfer per TCP connection, as the servers expect.
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_USERAGENT, SPEEDTEST_USER_AGENT);
    // libcurl does not copy this list, so it has to live as long as the handle uses it.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_);
    // Keeps libcurl from using signals for its timeouts, which would not suit a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings.connect_timeout.count()));
    // Together with the next option this ends a stalled transfer: one that averages below 1 byte
    // per second for the whole stall time. A slow but moving transfer goes on.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, whole_seconds_at_least_one(settings.stall_timeout));
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, TRANSFER_BUFFER_BYTES);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &HttpsRequest::on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
}

HttpsRequest::~HttpsRequest() {
    // The handle goes first because it still refers to the header list.
    curl_easy_cleanup(handle_);
    curl_slist_free_all(headers_);
}

// Must come before each transfer, or an old error text, body or overflow mark would be taken for
// the new reply's. bytes_received_ is not reset here, so it adds up over the requests of one
// object.
void HttpsRequest::prepare(const std::string& url) {
    url_ = url;
    curl_easy_setopt(handle_, CURLOPT_URL, url_.c_str());
    error_[0] = '\0';
    body_.clear();
    overflowed_ = false;
}

// Runs once for each piece of the body that arrives. Returning anything but the full length makes
// libcurl abort the transfer.
std::size_t HttpsRequest::on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto& request = *static_cast<HttpsRequest*>(self);
    const std::size_t length = size * count;
    // An error page is no test data: only the body of a 200 reply counts.
    long status = 0;
    curl_easy_getinfo(request.handle_, CURLINFO_RESPONSE_CODE, &status);
    if (status == 200) {
        request.bytes_received_ += length;
    }
    // Such a body is counted but not stored, so no cap applies to it.
    if (request.body_cap_ == DISCARD_BODY) {
        return length;
    }
    // A piece that would pass the cap is refused whole: with a cap of 1000 and 900 bytes stored,
    // 200 more abort and the body stays at 900. Reaching the cap exactly is allowed.
    if (request.body_.size() + length > request.body_cap_) {
        request.overflowed_ = true;
        return 0;  // aborts the transfer
    }
    request.body_.append(data, length);
    return length;
}

std::string HttpsRequest::failure(CURLcode result) const {
    // Checked before the result code, because our own abort reaches us as a general write error
    // that would hide the reason.
    if (overflowed_) {
        return "the reply is larger than " + std::to_string(body_cap_) + " bytes";
    }
    if (result != CURLE_OK) {
        // The error buffer usually says more than the code's fixed text, but libcurl may leave it
        // empty.
        return error_[0] != '\0' ? std::string(error_.data()) : curl_easy_strerror(result);
    }
    long status = 0;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
    return status == 200 ? std::string() : "HTTP status " + std::to_string(status);
}

// The short form of failure, built around the host name. It makes the same checks in the same
// order, so it is empty exactly when failure is.
std::string HttpsRequest::failure_summary(CURLcode result) const {
    const std::string host = url_host(url_);
    if (overflowed_) {
        return host + " sent a reply larger than " + std::to_string(body_cap_) + " bytes";
    }
    switch (result) {
        case CURLE_OK:
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
            return "could not resolve " + host;
        case CURLE_COULDNT_CONNECT:
            return "could not connect to " + host;
        case CURLE_OPERATION_TIMEDOUT:
            return host + " did not answer in time";
        case CURLE_PEER_FAILED_VERIFICATION:
            return host + " showed a certificate we do not trust";
        default:
            return host + ": " + curl_easy_strerror(result);
    }
    long status = 0;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
    return status == 200 ? std::string() : host + " answered HTTP status " + std::to_string(status);
}

// Port and path are dropped. A text that does not parse comes back unchanged, so a message still
// has something to name.
std::string url_host(const std::string& url) {
    struct UrlDeleter {
        void operator()(CURLU* parsed) const noexcept { curl_url_cleanup(parsed); }
    };
    const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    char* host = nullptr;
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        return url;
    }
    std::string text(host);
    // libcurl allocated the host text, so it goes back through curl_free once it is copied.
    curl_free(host);
    return text;
}

MultiHandle make_multi_handle() {
    start_https_library();
    MultiHandle multi(curl_multi_init());
    if (!multi) {
        throw SpeedtestError("The HTTPS library could not start a set of transfers.");
    }
    return multi;
}

std::string fetch_document(const HttpsSettings& settings, const std::string& url,
                           std::chrono::milliseconds total_timeout) {
    HttpsRequest request(settings, DIRECTORY_BODY_CAP);
    request.prepare(url);
    // Redirects are followed for documents only; the constructor does not turn them on, so a 3xx
    // reply to another request counts as a failure by its status.
    curl_easy_setopt(request.handle(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(request.handle(), CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    // Bounds the whole fetch, redirects included, unlike the connect and stall limits set by the
    // constructor.
    curl_easy_setopt(request.handle(), CURLOPT_TIMEOUT_MS,
                     static_cast<long>(total_timeout.count()));
    const CURLcode result = curl_easy_perform(request.handle());
    const std::string failure = request.failure(result);
    if (!failure.empty()) {
        throw SpeedtestError(url + ": " + failure, request.failure_summary(result));
    }
    return request.body();
}

}  // namespace site_assessment
