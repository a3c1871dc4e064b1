/*
 * Aborts the process when a parsed server list breaks a rule, which is how a fuzzer learns of a
 * finding. Each record whose host is accepted has a download URL built from that host and taken
 * apart again with libcurl, to see that the host text did not spill into other parts of the URL.
 * The whole list is then sorted by distance with one id ignored, and the result is compared with a
 * count made beforehand. Nothing is kept between calls.
 */
#include "directory_checks.hpp"

#include <curl/curl.h>

#include <charconv>
#include <cstdlib>
#include <memory>
#include <string>

#include "speedtest/speedtest_net/speedtest_net_directory.hpp"

namespace site_assessment::fuzzing {

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

struct UrlDeleter {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};

// The part, or nothing when the URL has none.
std::unique_ptr<char, decltype(&curl_free)> part(CURLU* url, CURLUPart which) {
    // Stays null when libcurl finds no such part, and the callers test for that. Text that is
    // returned belongs to libcurl's allocator, hence curl_free as the deleter.
    char* text = nullptr;
    curl_url_get(url, which, &text, 0);
    return {text, &curl_free};
}

// The URL the client builds from an accepted host: either libcurl refuses it
// (the request then fails cleanly) or it means exactly that host and port.
void check_url_of(const std::string& host) {
    const std::string url_text = "https://" + host + "/download?nocache=1";
    const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    require(url != nullptr);
    if (curl_url_set(url.get(), CURLUPART_URL, url_text.c_str(), 0) != CURLUE_OK) {
        return;
    }
    require(part(url.get(), CURLUPART_USER) == nullptr);
    require(part(url.get(), CURLUPART_PASSWORD) == nullptr);
    require(part(url.get(), CURLUPART_FRAGMENT) == nullptr);
    const auto path = part(url.get(), CURLUPART_PATH);
    // A '/', '?' or '#' inside the host would shift where the path and query begin, so both must
    // come back exactly as they were appended.
    require(path != nullptr && std::string(path.get()) == "/download");
    const auto query = part(url.get(), CURLUPART_QUERY);
    require(query != nullptr && std::string(query.get()) == "nocache=1");

    const auto port = part(url.get(), CURLUPART_PORT);
    require(port != nullptr);
    // Takes what follows the last colon: "example.net:8080" gives "8080".
    const std::string given = host.substr(host.rfind(':') + 1);
    unsigned given_port = 0;
    std::from_chars(given.data(), given.data() + given.size(), given_port);
    // Compared after parsing, so leading zeros do not matter: "0443" is read as 443.
    require(std::to_string(given_port) == port.get());
}

}  // namespace

void check_server_list(const std::vector<ServerRecord>& servers) {
    for (const auto& record : servers) {
        if (const auto host = server_host(record)) {
            require(*host == record.at("host"));
            check_url_of(*host);
        }
    }

    // Sorting drops exactly the ignored ids and keeps every other record.
    DirectoryConfig config;
    config.lat = 48.85;
    config.lon = 2.35;
    config.ignore_ids = {"1"};
    std::size_t ignored = 0;
    for (const auto& record : servers) {
        const auto id = record.find("id");
        // Adds 1 for a match and 0 otherwise; a record without an id is not ignored and must
        // survive the sort.
        ignored += id != record.end() && id->second == "1";
    }
    const auto sorted = nearest_first(servers, config);
    // With five records of which two have id "1", three must remain. The loop below then shows
    // that the ones dropped were the right ones.
    require(sorted.size() == servers.size() - ignored);
    for (const auto& record : sorted) {
        const auto id = record.find("id");
        require(id == record.end() || id->second != "1");
    }
}

}  // namespace site_assessment::fuzzing
