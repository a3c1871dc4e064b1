#pragma once

#include <string>
#include <vector>

#include "site_assessment_core/records.hpp"

namespace site_assessment {

// What a run saw of a network that shows a login page before it lets
// anything through.
struct LoginPageSigns {
    // The connectivity check was answered with a redirect or a page, not 204.
    bool http_intercepted = false;
    // The gateway's name and the connectivity check's host resolved to these
    // same addresses.
    std::vector<std::string> shared_addresses;
    // The gateway's name resolved into a private range, at these addresses.
    std::vector<std::string> private_gateway_addresses;
    // Every speed-test network tried failed on its HTTPS certificate.
    bool certificates_fail = false;

    // The HTTP answer and one sign besides it: a web filter's block page alone is no login page.
    bool agree() const {
        return http_intercepted && (!shared_addresses.empty() ||
                                    !private_gateway_addresses.empty() || certificates_fail);
    }
};

LoginPageSigns login_page_signs(const AssessmentReport& report);

// "HTTP was redirected to http://portal.example/login; tunnel-east.example
// and other names resolve to 10.1.2.3": the signs seen, for the finding.
std::string login_page_evidence(const AssessmentReport& report, const LoginPageSigns& signs);

}  // namespace site_assessment
