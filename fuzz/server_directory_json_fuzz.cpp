// The JSON server list comes from the network. Bad JSON must end in
// DirectoryFormatError and nothing else; whatever parses must pass the checks.
#include <cstdint>
#include <string_view>

#include "directory_checks.hpp"
#include "speedtest_directory.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        site_assessment::fuzzing::check_server_list(site_assessment::parse_server_directory_json(text));
    } catch (const site_assessment::DirectoryFormatError&) {
    }
    return 0;
}
