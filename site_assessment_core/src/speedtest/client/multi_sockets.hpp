#pragma once

#include <curl/curl.h>

#include <vector>

namespace site_assessment {

// The sockets a multi handle waits on now, with what it waits for; empty
// when libcurl cannot tell.
std::vector<curl_waitfd> sockets_of(CURLM* multi);

}  // namespace site_assessment
