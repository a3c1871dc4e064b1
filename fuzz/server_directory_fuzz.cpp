// A server list comes from the network, as JSON or as XML; the build picks the
// parser (PARSE_SERVER_LIST). A bad list must end in DirectoryFormatError and
// nothing else; whatever parses must pass the list checks.
#include <cstdint>
#include <string_view>

#include "directory_checks.hpp"
#include "speedtest/speedtest_net/speedtest_net_directory.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        site_assessment::fuzzing::check_server_list(site_assessment::PARSE_SERVER_LIST(text));
    } catch (const site_assessment::DirectoryFormatError&) {
    }
    return 0;
}
