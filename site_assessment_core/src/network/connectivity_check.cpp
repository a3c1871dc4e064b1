#include "site_assessment_core/connectivity_check.hpp"

#include <algorithm>
#include <cctype>
#include <exception>

#include "probe/socket.hpp"
#include "site_assessment_core/assessment_stopped.hpp"
#include "site_assessment_core/reachability.hpp"
#include "site_assessment_core/records.hpp"

namespace site_assessment {

namespace {

using Clock = std::chrono::steady_clock;

// Enough for a status line and a redirect's headers; the body does not matter.
constexpr std::size_t REPLY_CAP = 8 * 1024;
// A redirect's target is quoted in findings; a longer one is cut there.
constexpr std::size_t LOCATION_CAP = 200;

struct HttpUrl {
    std::string host;
    int port = 80;
    std::string path = "/";
};

HttpUrl parse_http_url(const std::string& url) {
    constexpr std::string_view scheme = "http://";
    if (url.rfind(scheme, 0) != 0) {
        throw std::invalid_argument("not an http:// URL");
    }
    HttpUrl parsed;
    const std::string rest = url.substr(scheme.size());
    const auto slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    if (slash != std::string::npos) {
        parsed.path = rest.substr(slash);
    }
    const auto colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        parsed.port = std::stoi(authority.substr(colon + 1));
        authority.resize(colon);
    }
    if (authority.size() > 1 && authority.front() == '[' && authority.back() == ']') {
        authority = authority.substr(1, authority.size() - 2);
    }
    parsed.host = authority;
    if (parsed.host.empty()) {
        throw std::invalid_argument("no host in the URL");
    }
    return parsed;
}

std::chrono::milliseconds left_until(Clock::time_point deadline) {
    return std::max(std::chrono::milliseconds(1),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
}

// The reply up to the end of its headers, or as much as came before the time-out.
std::string read_headers(Socket& socket, Clock::time_point deadline) {
    std::string reply;
    while (reply.find("\r\n\r\n") == std::string::npos && reply.size() < REPLY_CAP &&
           Clock::now() < deadline) {
        const auto bytes = socket.receive_once(REPLY_CAP - reply.size(), left_until(deadline));
        if (!bytes || bytes->empty()) {
            break;
        }
        reply.append(bytes->begin(), bytes->end());
    }
    return reply;
}

// The value of one header, its name matched without regard to case.
std::string header_value(const std::string& reply, std::string_view name) {
    std::size_t line_start = reply.find("\r\n");
    while (line_start != std::string::npos) {
        line_start += 2;
        const auto line_end = reply.find("\r\n", line_start);
        const std::string line = reply.substr(line_start, line_end - line_start);
        if (line.empty()) {
            break;
        }
        const auto colon = line.find(':');
        if (colon == name.size() &&
            std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            const auto value = line.find_first_not_of(" \t", colon + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
        line_start = line_end;
    }
    return {};
}

void read_answer(ConnectivityCheck& check, const std::string& reply) {
    // "HTTP/1.1 204 No Content"
    if (reply.rfind("HTTP/", 0) != 0 || reply.find(' ') == std::string::npos) {
        check.outcome = connectivity_outcome::FAILED;
        check.error = reply.empty() ? "no answer" : "the answer is not HTTP";
        return;
    }
    const auto code_start = reply.find(' ') + 1;
    int status = 0;
    for (std::size_t i = code_start; i < code_start + 3 && i < reply.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(reply[i]))) {
            check.outcome = connectivity_outcome::FAILED;
            check.error = "the answer has no HTTP status";
            return;
        }
        status = status * 10 + (reply[i] - '0');
    }
    check.http_status = status;
    if (status == 204) {
        check.outcome = connectivity_outcome::NO_CONTENT;
    } else if (status >= 300 && status <= 399) {
        check.outcome = connectivity_outcome::REDIRECTED;
        check.location = header_value(reply, "Location").substr(0, LOCATION_CAP);
    } else {
        check.outcome = connectivity_outcome::PAGE;
    }
}

}  // namespace

ConnectivityCheck run_connectivity_check(const std::string& url, AddressFamily family,
                                         const std::stop_token& stop) {
    ConnectivityCheck check{url, std::string(connectivity_outcome::FAILED), std::nullopt, {}, {},
                            {}};
    const auto deadline = Clock::now() + CONNECTIVITY_CHECK_TIMEOUT;
    try {
        const HttpUrl target = parse_http_url(url);
        check.addresses = resolve_addresses(target.host, family, stop, CONNECTIVITY_CHECK_TIMEOUT);
        if (check.addresses.empty()) {
            check.error = target.host + " has no address";
            return check;
        }
        const Endpoint peer = endpoint_of(check.addresses.front(), target.port);
        Socket socket = Socket::open(peer.family, SOCK_STREAM, stop);
        socket.connect(peer, left_until(deadline));
        const std::string request = "GET " + target.path + " HTTP/1.1\r\nHost: " + target.host +
                                    "\r\nUser-Agent: SiteAssessmentTool\r\nAccept: */*\r\n"
                                    "Connection: close\r\n\r\n";
        socket.send_all({reinterpret_cast<const std::uint8_t*>(request.data()), request.size()},
                        left_until(deadline));
        read_answer(check, read_headers(socket, deadline));
    } catch (const AssessmentStopped&) {
        throw;
    } catch (const std::exception& error) {
        check.outcome = connectivity_outcome::FAILED;
        check.error = error.what();
    }
    return check;
}

}  // namespace site_assessment
