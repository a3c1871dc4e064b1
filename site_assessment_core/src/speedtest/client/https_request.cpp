/*
 * Runs HTTPS requests on libcurl and turns its error codes into exceptions and readable texts. A
 * request is set up once in its constructor, then prepared with a URL and either run alone by
 * perform() or started among the transfers of a multi handle. Both ways move data with
 * perform_transfers(), while replies arrive through on_body(), which counts and caps them. A stop
 * interrupts the waits as AssessmentStopped, whereas libcurl's own failures become SpeedtestError.
 * fetch_document() shows the whole path, from settings to body or error.
 */
#include "speedtest/client/https_request.hpp"

#include <algorithm>
#include <cerrno>

#include "records/stopping.hpp"
#include "site_assessment_core/records.hpp"
#include "site_assessment_core/speedtest.hpp"

namespace site_assessment {

namespace {

constexpr long MAX_REDIRECTS = 3;
// perform() waits at most this long at a time; libcurl wakes it sooner for its own timers.
constexpr std::chrono::milliseconds LONGEST_SINGLE_WAIT{1'000};

// Rounds up, because libcurl takes the stall time in whole seconds and reads 0 as no limit: 1500
// ms gives 2, and 0 ms gives 1.
long whole_seconds_at_least_one(std::chrono::milliseconds duration) {
    return std::max<long>(1, static_cast<long>((duration.count() + 999) / 1000));
}

// libcurl keeps a CA store in its multi handle (for a day by default, longer
// than any run) only when it comes from a file alone; with a CA directory as
// well (Debian's default) every connection parses the whole bundle again. The
// system's bundle holds the same CAs as its directory. `ca_file` empty: the
// system's bundle.
void trust_one_ca_file(CURL* handle, const std::string& ca_file) {
    if (!ca_file.empty()) {
        // For tests only. Schannel (Windows) trusts this file alone instead
        // of the Windows certificate store.
        set_option(handle, CURLOPT_CAINFO, ca_file.c_str());
    }
    const CURLcode no_directory = curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    // A TLS library without CA directories has none to leave out.
    if (no_directory != CURLE_OK && no_directory != CURLE_NOT_BUILT_IN) {
        throw_refused_option(CURLOPT_CAPATH, no_directory);
    }
}

}  // namespace

void start_https_library() {
    // The static runs the start once, even when several threads arrive together. Its result is
    // kept, so after a failure each later call throws as well.
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (init != CURLE_OK) {
        throw SpeedtestError(std::string("The HTTPS library could not start: ") +
                             curl_easy_strerror(init));
    }
}

HttpsRequest::HttpsRequest(const HttpsSettings& settings, std::size_t body_cap,
                           const std::vector<std::string>& extra_headers)
    : handle_(nullptr),
      stop_(settings.stop),
      shared_multi_(settings.multi),
      body_cap_(body_cap),
      tally_(settings.tally) {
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
        curl_easy_cleanup(handle_);
        throw SpeedtestError("The HTTPS library could not create a request.");
    }

    try {
        apply_settings(settings);
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the handle and the
        // header list are freed here.
        curl_easy_cleanup(handle_);
        curl_slist_free_all(headers_);
        throw;
    }
}

void HttpsRequest::apply_settings(const HttpsSettings& settings) {
    CURL* h = handle_;
    set_option(h, CURLOPT_ERRORBUFFER, error_.data());
    set_option(h, CURLOPT_PROTOCOLS_STR, "https");
    set_option(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // The two checks complete each other: the first wants a certificate chain that ends at a
    // trusted CA, the second a certificate that names the host asked for.
    set_option(h, CURLOPT_SSL_VERIFYPEER, 1L);
    set_option(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Windows' TLS (Schannel) checks revocation; a site that blocks the
    // revocation servers must not fail the speed test for it. Other TLS
    // libraries ignore the option.
    set_option(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    trust_one_ca_file(h, settings.extra_ca_file);
    // One transfer per TCP connection, as the servers expect.
    set_option(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set_option(h, CURLOPT_USERAGENT, SPEEDTEST_USER_AGENT);
    set_option(h, CURLOPT_HTTPHEADER, headers_);
    // Keeps libcurl from using signals for its time-outs, which would be unsound in a process with
    // several threads.
    set_option(h, CURLOPT_NOSIGNAL, 1L);
    set_option(h, CURLOPT_IPRESOLVE, settings.ip_resolve);
    if (settings.direct) {
        set_option(h, CURLOPT_PROXY, "");  // an empty proxy overrides the environment's
    }
    set_option(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count()));
    // Together with the next setting this ends a transfer that stays below one byte per second for
    // the whole stall time; libcurl then reports CURLE_OPERATION_TIMEDOUT.
    set_option(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    set_option(h, CURLOPT_LOW_SPEED_TIME, whole_seconds_at_least_one(settings.stall_timeout));
    set_option(h, CURLOPT_WRITEFUNCTION, &HttpsRequest::on_body);
    set_option(h, CURLOPT_WRITEDATA, this);
}

HttpsRequest::~HttpsRequest() {
    // The order matters: the handle must leave its multi handle before it is freed, and libcurl
    // keeps only a pointer to the header list, so the list goes after the handle. own_multi_ is a
    // member and is freed after this body has run.
    leave_multi();
    curl_easy_cleanup(handle_);
    curl_slist_free_all(headers_);
}

void HttpsRequest::prepare(const std::string& url) {
    url_ = url;
    set_option(handle_, CURLOPT_URL, url_.c_str());
    // A leftover error text or overflow flag would make failure() blame this request for what
    // befell the previous one. bytes_received_ is left alone, since it adds up over requests.
    error_[0] = '\0';
    body_.clear();
    overflowed_ = false;
}

void HttpsRequest::start_in(CURLM* multi) {
    throw_if_stopped(stop_);
    const CURLMcode result = curl_multi_add_handle(multi, handle_);
    if (result != CURLM_OK) {
        throw SpeedtestError(std::string("The HTTPS library could not start a request: ") +
                             curl_multi_strerror(result));
    }
    // Set only once libcurl has accepted the handle, so leave_multi() does not try to remove one
    // that was never added.
    multi_ = multi;
}

CURLcode HttpsRequest::perform() {
    CURLM* const multi = shared_or_own_multi(shared_multi_, own_multi_);
    start_in(multi);
    try {
        for (;;) {
            perform_transfers(multi);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                // A shared multi handle may also report the end of other transfers; comparing the
                // handle keeps those from being taken for this request's result.
                if (message->msg == CURLMSG_DONE && message->easy_handle == handle_) {
                    // Copied before leave_multi(), because removing the handle invalidates the
                    // message.
                    const CURLcode result = message->data.result;
                    leave_multi();
                    return result;
                }
            }
            wait_for_transfers(multi, LONGEST_SINGLE_WAIT, stop_);
        }
    } catch (...) {
        leave_multi();  // a stopped request goes no further
        throw;
    }
}

void HttpsRequest::leave_multi() noexcept {
    if (multi_ != nullptr) {
        curl_multi_remove_handle(multi_, handle_);
        multi_ = nullptr;
    }
}

std::size_t HttpsRequest::on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto& request = *static_cast<HttpsRequest*>(self);
    const std::size_t length = size * count;
    // Counted before the status and the cap are looked at, so error pages and the chunk that
    // breaks the cap are in the tally too.
    if (request.tally_ != nullptr) {
        request.tally_->received += length;
    }
    // An error page is no test data: only the body of a 2xx reply counts.
    if (is_success_status(response_status(request.handle_))) {
        request.bytes_received_ += length;
    }
    if (request.body_cap_ == DISCARD_BODY) {
        return length;
    }
    // The chunk is kept whole or not at all: with a cap of 1024 and 1000 bytes held, 24 more still
    // fit, while 100 more set the flag and end the transfer.
    if (request.body_.size() + length > request.body_cap_) {
        request.overflowed_ = true;
        return 0;  // aborts the transfer
    }
    request.body_.append(data, length);
    return length;
}

void HttpsRequest::count_sent(std::uint64_t bytes) const {
    if (tally_ != nullptr) {
        tally_->sent += bytes;
    }
}

std::string HttpsRequest::failure(CURLcode result) const {
    // Tested first, because libcurl reports the abort from on_body() as a mere write error, which
    // would hide the real reason.
    if (overflowed_) {
        return "the reply is larger than " + std::to_string(body_cap_) + " bytes";
    }
    if (result != CURLE_OK) {
        // libcurl's own text for this request has more detail, but it may be empty; the general
        // text for the code then stands in.
        return error_[0] != '\0' ? std::string(error_.data()) : curl_easy_strerror(result);
    }
    const long status = response_status(handle_);
    return is_success_status(status) ? std::string() : "HTTP status " + std::to_string(status);
}

long response_status(CURL* handle) {
    long status = 0;
    return curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK ? status : 0;
}

bool is_success_status(long status) { return status >= 200 && status <= 299; }

void throw_refused_option(CURLoption option, CURLcode result) {
    const curl_easyoption* known = curl_easy_option_by_id(option);
    // An option unknown to this libcurl has no name, so its number is shown. The temporary string
    // behind c_str() lives until the whole expression has been evaluated.
    throw SpeedtestError(std::string("The HTTPS library refused the setting ") +
                         (known != nullptr ? known->name : std::to_string(option).c_str()) + ": " +
                         curl_easy_strerror(result));
}

void* private_pointer(CURL* handle) {
    char* pointer = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_PRIVATE, &pointer) != CURLE_OK || pointer == nullptr) {
        throw SpeedtestError("The HTTPS library lost track of a request.");
    }
    // Comes back untyped: private_owner() casts it to the type its caller names, which must be the
    // type that was stored.
    return pointer;
}

void perform_transfers(CURLM* multi) {
    int running = 0;
    // Does not wait for the network. The result covers the multi handle as a whole; a single
    // transfer's failure arrives later through curl_multi_info_read().
    const CURLMcode result = curl_multi_perform(multi, &running);
    if (result != CURLM_OK) {
        throw SpeedtestError(std::string("The HTTPS library failed while transferring: ") +
                             curl_multi_strerror(result));
    }
}

void wait_for_transfers(CURLM* multi, std::chrono::milliseconds timeout,
                        const std::stop_token& stop, std::vector<curl_waitfd> extra_sockets) {
    // libcurl refuses a negative time-out, so a deadline already passed, say -5 ms, becomes a poll
    // that returns at once.
    const int timeout_ms = static_cast<int>(std::max<long long>(timeout.count(), 0));
    CURLMcode result = CURLM_OK;
    {
        // libcurl lets any thread wake a multi handle's wait.
        const std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
        // Comes after the callback is registered, so that no stop slips through: an earlier one
        // throws here, and a later one wakes the poll even if it has not begun yet. Leaving the
        // block unregisters the callback, so it cannot touch the multi handle after this function.
        throw_if_stopped(stop);
        result = curl_multi_poll(multi, extra_sockets.data(),
                                 static_cast<unsigned>(extra_sockets.size()), timeout_ms, nullptr);
    }
    // Goes before the check of the result, so that a stopped run ends as stopped even if the poll
    // failed too.
    throw_if_stopped(stop);
    if (result != CURLM_OK) {
        throw SpeedtestError(
            std::string("The HTTPS library failed while waiting for the network: ") +
            curl_multi_strerror(result));
    }
}

std::string HttpsRequest::failure_summary(CURLcode result) const {
    const std::string host = url_host(url_);
    if (overflowed_) {
        return host + " sent a reply larger than " + std::to_string(body_cap_) + " bytes";
    }
    switch (result) {
        case CURLE_OK:
            // The transfer itself went well, but the server may still have answered with an error,
            // so the status below decides: 204 gives an empty text, 503 a message.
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
    const long status = response_status(handle_);
    return is_success_status(status) ? std::string()
                                     : host + " answered HTTP status " + std::to_string(status);
}

std::string HttpsRequest::failure_cause(CURLcode result) const {
    switch (result) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return std::string(speedtest_failure_cause::LOOKUP);
        case CURLE_PEER_FAILED_VERIFICATION:
            return std::string(speedtest_failure_cause::CERTIFICATE);
        case CURLE_COULDNT_CONNECT: {
            long os_error = 0;
            curl_easy_getinfo(handle_, CURLINFO_OS_ERRNO, &os_error);
            // Only a missing route is named. A refused connection gives an empty cause, as does an
            // error number libcurl could not supply, since os_error then stays 0.
            return os_error == ENETUNREACH || os_error == EHOSTUNREACH
                       ? std::string(speedtest_failure_cause::ROUTE)
                       : "";
        }
        default:
            return "";
    }
}

std::string url_host(const std::string& url) {
    struct UrlDeleter {
        void operator()(CURLU* parsed) const noexcept { curl_url_cleanup(parsed); }
    };
    const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    char* host = nullptr;
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        // Callers put the result into messages, so a URL that cannot be parsed is still shown
        // rather than replaced by an empty name.
        return url;
    }
    std::string text(host);
    // curl_url_get() hands over a string it allocated, which must go back through libcurl's own
    // free function.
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

CURLM* shared_or_own_multi(CURLM* shared, MultiHandle& own) {
    if (shared != nullptr) {
        return shared;
    }
    // Made on first use and then kept, so later requests find the connections and CA store it
    // holds.
    if (!own) {
        own = make_multi_handle();
    }
    return own.get();
}

std::string fetch_document(const HttpsSettings& settings, const std::string& url,
                           std::chrono::milliseconds total_timeout) {
    HttpsRequest request(settings, DIRECTORY_BODY_CAP);
    request.prepare(url);
    // libcurl does not follow redirects unless told to; without this a 3xx reply would count as a
    // failure. Each hop must still be https, as apply_settings() demands, and a fourth redirect
    // fails the request.
    set_option(request.handle(), CURLOPT_FOLLOWLOCATION, 1L);
    set_option(request.handle(), CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    // Covers the whole fetch, redirects included, whereas the stall limit only catches a transfer
    // that has all but ceased.
    set_option(request.handle(), CURLOPT_TIMEOUT_MS, static_cast<long>(total_timeout.count()));
    const CURLcode result = request.perform();
    const std::string failure = request.failure(result);
    if (!failure.empty()) {
        throw SpeedtestError(url + ": " + failure, request.failure_summary(result),
                             request.failure_cause(result));
    }
    return request.body();
}

}  // namespace site_assessment
